/*
 * Keeps one colour panel for the program and turns the user's picks into action messages. A pick
 * in the dialog drops the pattern and schedules a deferred send, which goes through Application to
 * the target. A colour set by code raises the same dialog signal, so a flag held during the change
 * keeps it from being sent.
 */
#include "Platform/AppKit/ColorPanel.h"

#include "Platform/AppKit/Application.h"

#include <QCoreApplication>
#include <QPointer>

namespace platform {

namespace {
// Goes null by itself when the panel is deleted, so the next request builds a new one.
QPointer<ColorPanel> s_shared;

ColorPanel::ResetOpacityHook &resetHook()
{
    static ColorPanel::ResetOpacityHook hook;
    return hook;
}
} // namespace

ColorPanel *ColorPanel::sharedColorPanel()
{
    if (!s_shared) {
        s_shared = new ColorPanel;
        Application::deleteAtShutdown(s_shared);
    }
    return s_shared;
}

bool ColorPanel::sharedColorPanelExists()
{
    return s_shared;
}

ColorPanel::ColorPanel() : m_send([this] { sendColor(); })
{
    setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    setWindowTitle(tr("Colors"));
    setModal(false);
    connect(this, &QColorDialog::currentColorChanged, this, &ColorPanel::userPickedColor);
}

void ColorPanel::setColor(const QColor &color)
{
    m_setting = true;
    m_pattern = QImage();
    setCurrentColor(color);
    m_setting = false;
    // A user's pick still waiting to be sent is dropped too, since the panel no longer shows it.
    m_send.cancel();
}

void ColorPanel::setPatternImage(const QImage &image)
{
    m_pattern = image;
}

QBrush ColorPanel::brush() const
{
    return m_pattern.isNull() ? QBrush(currentColor()) : QBrush(m_pattern);
}

bool ColorPanel::showsAlpha() const
{
    return testOption(QColorDialog::ShowAlphaChannel);
}

void ColorPanel::setShowsAlpha(bool shows)
{
    setOption(QColorDialog::ShowAlphaChannel, shows);
    if (!shows)
        resetOpacity();
}

void ColorPanel::resetOpacity()
{
    if (resetHook() && !resetHook()(*this))
        return;
    QColor opaque = currentColor();
    if (opaque.alpha() == 255)
        return;
    opaque.setAlpha(255);
    // setColor() clears the pattern, so it is put back afterwards; an alpha of 128 becomes 255
    // here without an action being sent.
    const QImage pattern = m_pattern;
    setColor(opaque);
    m_pattern = pattern;
}

void ColorPanel::setResetOpacityHook(ResetOpacityHook hook)
{
    resetHook() = std::move(hook);
}

void ColorPanel::orderFront()
{
    show();
    raise();
}

void ColorPanel::userPickedColor(const QColor &)
{
    if (m_setting)
        return;
    m_pattern = QImage(); // a picked colour replaces a pattern
    m_send.schedule();
}

void ColorPanel::sendColor()
{
    Application::shared()->sendActionToFrom(m_action, m_target.get(), this);
}

} // namespace platform
