#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/DeferredCall.h"

#include <QBrush>
#include <QColorDialog>
#include <QImage>

#include <functional>

namespace platform {

// The shared colour panel: a non-modal QColorDialog with opacity. A colour the
// user picks is sent as "changeColor:" with the panel as sender, to the
// panel's target when one is set (a colour well), else down the responder
// chain, once per pass of the event loop however many signals the dialog's
// controls gave (a drag in the colour field, colour and opacity set apart).
// The panel may hold a pattern colour (an image, drawn as a textured
// brush) instead of a plain one.
class ColorPanel : public QColorDialog {
    Q_OBJECT
public:
    static ColorPanel *sharedColorPanel();
    static bool sharedColorPanelExists();

    QColor color() const { return currentColor(); }
    // Shows the colour without sending it.
    void setColor(const QColor &color);
    bool isPatternColor() const { return !m_pattern.isNull(); }
    QImage patternImage() const { return m_pattern; }
    void setPatternImage(const QImage &image);
    // The colour as a brush: the pattern when there is one.
    QBrush brush() const;

    bool showsAlpha() const;
    void setShowsAlpha(bool shows);
    // Brings opacity back to full, unless the hook says otherwise.
    void resetOpacity();
    // Decides whether an opacity reset applies to the panel's colour (the
    // view extensions keep pattern colours as they are).
    using ResetOpacityHook = std::function<bool(const ColorPanel &)>;
    static void setResetOpacityHook(ResetOpacityHook hook);

    Responder *target() const { return m_target.get(); }
    void setTarget(Responder *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }

    void orderFront();

private:
    ColorPanel();
    void userPickedColor(const QColor &color);
    void sendColor();

    QImage m_pattern;
    bool m_setting = false;
    ResponderPointer m_target;
    QString m_action = QStringLiteral("changeColor:");
    DeferredCall m_send;
};

} // namespace platform
