/*
 * Keeps one hover for the whole application and decides when it starts, is repainted and ends.
 * Mouse positions come in through the update methods, which keep the current hover while the point
 * stays in its rect and otherwise end it before a provider is asked for a new one. An
 * application-wide event filter ends it when the pointer leaves, the window goes away or another
 * window becomes active. Starting and ending both repaint through redisplay, which turns the
 * hover's rect into what the view at hand expects.
 */
#include "Interface/Outline/CVHoverDriver.h"

#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>

CVHoverProvider::~CVHoverProvider() = default;

CVHoverDriver &CVHoverDriver::shared()
{
    // The lambda runs once, so the first call has to come after the QApplication exists: only then
    // does the driver get its parent and its event filter.
    static CVHoverDriver *driver = [] {
        auto *d = new CVHoverDriver();
        if (qApp) {
            d->setParent(qApp);
            qApp->installEventFilter(d);
        }
        return d;
    }();
    return *driver;
}

CVHoverDriver::CVHoverDriver() = default;
CVHoverDriver::~CVHoverDriver() = default;

namespace {

bool &debugHoverFlag()
{
    static bool debug = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVDebugHover"));
    return debug;
}

} // namespace

bool CVHoverDriver::debugHover()
{
    return debugHoverFlag();
}

void CVHoverDriver::setDebugHover(bool flag)
{
    if (debugHoverFlag() == flag)
        return;
    // The flag changes before the redisplay, so that the repaint already sees the new state.
    debugHoverFlag() = flag;
    // The current hover shows (or stops showing) its rect at once.
    if (CVHover *hover = shared().currentHover())
        redisplay(hover->view(), hover->validRect());
}

void CVHoverDriver::redisplay(QWidget *view, const QRectF &rect)
{
    if (!view)
        return;
    if (auto *outline = dynamic_cast<CVOutlineView *>(view)) {
        outline->setNeedsDisplayInRect(rect);
    } else if (auto *text = dynamic_cast<platform::TextView *>(view)) {
        // A text view's hovers are in its points.
        const double scale = text->pointScale();
        // At a scale of 1.5 a rect at (10, 20) of 30 by 5 becomes (15, 30) of 45 by 7.5, and
        // aligning widens it to 45 by 8 so that no edge is left unpainted.
        text->update(QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect());
    } else {
        view->update(rect.toAlignedRect());
    }
}

namespace {

// A window-modal dialog open over the window takes its hovers.
bool hasOpenSheet(QWidget *window)
{
    for (QObject *child : window->children())
        if (auto *dialog = qobject_cast<QDialog *>(child))
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                return true;
    return false;
}

} // namespace

void CVHoverDriver::updateHoverFromPointInView(QWidget *view, const QPointF &point)
{
    updateHoverFromPointInViewProvider(view, point, dynamic_cast<CVHoverProvider *>(view));
}

void CVHoverDriver::updateHoverFromPointInViewProvider(QWidget *view, const QPointF &point, CVHoverProvider *provider)
{
    if (!view)
        return;
    if (m_current && m_current->view() == view && m_current->validRect().contains(point))
        return;
    // The old hover ends even if nothing replaces it, so a point outside its rect never leaves it
    // standing.
    invalidateHover();
    if (hasOpenSheet(view->window()))
        return;
    if (!provider)
        return;
    m_current = provider->createHoverForPoint(point);
    if (debugHover())
        qDebug() << "CurrentHover =" << (m_current ? m_current->validRect() : QRectF());
    if (!m_current)
        return;
    if (!m_current->avoidRedrawOnInvalidate())
        redisplay(view, m_current->validRect());
    // A provider may answer with a hover whose rect does not hold the point; its cursor is then
    // not shown.
    if (m_current->cursor() && m_current->validRect().contains(point))
        view->setCursor(*m_current->cursor());
}

void CVHoverDriver::invalidateHover()
{
    if (!m_current)
        return;
    // m_current is emptied before the view and the hover are called, so a call back into the
    // driver finds no current hover.
    platform::Ref<CVHover> hover = std::move(m_current);
    m_current = nullptr;
    if (QWidget *view = hover->view()) {
        if (hover->cursor())
            view->unsetCursor();
        if (!hover->avoidRedrawOnInvalidate())
            redisplay(view, hover->validRect());
    }
    hover->invalidate();
    if (debugHover())
        qDebug() << "CurrentHover invalidated";
}

bool CVHoverDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_current)
        return false;
    const QEvent::Type type = event->type();
    // The pointer left the hovered view: its handles and arrows go with it.
    if (type == QEvent::Leave && watched == m_current->view()) {
        invalidateHover();
        // The filter only watches: false lets the event go on to its receiver.
        return false;
    }
    if (type != QEvent::Close && type != QEvent::Hide && type != QEvent::WindowActivate)
        return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    QWidget *view = m_current->view();
    const bool own = view && view->window() == window;
    // Its own window closing, or another one becoming active, ends the hover.
    if ((type != QEvent::WindowActivate && own) || (type == QEvent::WindowActivate && !own))
        invalidateHover();
    return false;
}
