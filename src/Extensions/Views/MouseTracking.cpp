/*
 * Decides after a mouse press whether the user starts to drag or just clicks. It waits until the
 * pointer leaves a dead zone around the press, then answers 1 for a mostly vertical move and 2 for
 * a mostly horizontal one, or 0 when the press ends first. Live input is watched by an
 * application-wide event filter during a nested event loop; a scripted source is read directly
 * instead. Both ways share the zone and direction helpers, and work in the view's own coordinates.
 */
#include "Extensions/Views/MouseTracking.h"

#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MouseTracking.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cmath>
#include <memory>

namespace ext {

namespace {

// The size counts to each side of the press: 3 x 3 around (10, 10) spans 7 to 13, where 7 is still
// inside and 13 is already out.
QRectF deadZoneAround(const QPointF &down, const QSizeF &size)
{
    return QRectF(down.x() - size.width(), down.y() - size.height(), 2 * size.width(), 2 * size.height());
}

// Inside as the old platform counted it: the far edges belong outside.
bool insideDeadZone(const QRectF &zone, const QPointF &p)
{
    return p.x() >= zone.left() && p.x() < zone.right() && p.y() >= zone.top() && p.y() < zone.bottom();
}

// A tie counts as vertical: (4, -4) gives 1, (5, 2) gives 2.
int dragDirection(const QPointF &offset) { return std::abs(offset.y()) >= std::abs(offset.x()) ? 1 : 2; }

// The press and the later moves must both come through here, or a view with its own coordinate
// system would compare unlike points.
QPointF viewPoint(QWidget *view, const QPointF &global)
{
    const QPointF local = view->mapFromGlobal(global);
    if (auto *coordinates = dynamic_cast<platform::ViewCoordinates *>(view))
        return coordinates->viewPointFromWidgetPoint(local);
    return local;
}

// Serves one press: construct it with a view that is not null, call run once and let it go. Any
// handler may run during the nested loop, so the widgets are held by pointers that turn null when
// they are deleted.
class MouseDownTracker : public QObject {
public:
    MouseDownTracker(QWidget *view, const QPointF &down, const QSizeF &size)
        : m_view(view), m_window(view->window()), m_down(down),
          m_deadZone(deadZoneAround(down, size))
    {
    }

    int run(QPointF *offset)
    {
        QEventLoop loop;
        m_loop = &loop;
        qApp->installEventFilter(this);
        // A deleted view ends the wait with 0. The loop is the connection's context, so the
        // connection goes when run returns.
        connect(m_view, &QObject::destroyed, &loop, [this] { finish(0); });
        loop.exec();
        qApp->removeEventFilter(this);
        m_loop = nullptr;
        // Posted only after the filter is gone, or the tracker would swallow the release a second
        // time. The event queue takes ownership; if the receiver has died, the copy is simply
        // deleted with the tracker.
        if (m_release && m_releaseReceiver)
            QCoreApplication::postEvent(m_releaseReceiver, m_release.release());
        if (m_result != 0 && offset)
            *offset = m_offset;
        return m_result;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_loop)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            // Widgets see each mouse event after their window: count it once.
            if (!watched->isWidgetType())
                return false;
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (event->type() == QEvent::MouseButtonRelease) {
                if (mouse->button() != Qt::LeftButton)
                    return false;
                // The original event does not outlive its delivery, so a copy is kept. Returning
                // true holds the release back until run posts it again, after the caller's wait is
                // over.
                m_release.reset(mouse->clone());
                m_releaseReceiver = watched;
                finish(0);
                return true;
            }
            if (!(mouse->buttons() & Qt::LeftButton)) {
                // The release went somewhere else: nothing more will come.
                finish(0);
                return false;
            }
            if (!m_view) {
                finish(0);
                return true;
            }
            const QPointF at = viewPoint(m_view, mouse->globalPosition());
            if (!insideDeadZone(m_deadZone, at)) {
                // Press minus current point, so it is opposite to the movement: from (10, 10) to
                // (10, 16) gives (0, -6) and direction 1.
                m_offset = m_down - at;
                finish(dragDirection(m_offset));
            }
            return true;
        }
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::UngrabMouse:
            // Once the window or view is hidden, closed, deactivated or loses the mouse, the
            // release may never arrive. The event itself is passed on.
            if (watched == m_window || watched == m_view)
                finish(0);
            return false;
        default:
            return false;
        }
    }

private:
    void finish(int result)
    {
        // The first result wins: more events can reach the filter between quit and the loop's
        // return, and they must not change it.
        if (!m_loop || m_done)
            return;
        m_done = true;
        m_result = result;
        m_loop->quit();
    }

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
    QPointF m_down;
    QRectF m_deadZone;
    QEventLoop *m_loop = nullptr;
    bool m_done = false;
    int m_result = 0;
    QPointF m_offset;
    std::unique_ptr<QEvent> m_release;
    QPointer<QObject> m_releaseReceiver;
};

} // namespace

// Converts the press into view coordinates, which the other overload expects its location to be in
// already.
int trackMouseDownUntilMouseMovesOffset(QWidget *view, const QMouseEvent &mouseDown, const QSizeF &size, QPointF *offset)
{
    if (!view)
        return 0;
    platform::Event down;
    down.location = viewPoint(view, mouseDown.globalPosition());
    return trackMouseDownUntilMouseMovesOffset(view, down, size, offset);
}

int trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &mouseDown, const QSizeF &size,
                                        QPointF *offset)
{
    if (!view)
        return 0;
    if (auto *script = dynamic_cast<platform::ScriptedMouseTracking *>(platform::MouseTrackingSource::current())) {
        // A scripted source always ends with a release, so this loop ends too.
        const QRectF zone = deadZoneAround(mouseDown.location, size);
        for (;;) {
            const platform::Event next = script->nextEventAfterPressInView(view);
            // Anything but a drag ends the wait as a click, and offset is left unwritten, as it is
            // for a 0 from the live tracker.
            if (next.type != platform::Event::MouseDragged)
                return 0;
            if (!insideDeadZone(zone, next.location)) {
                const QPointF moved = mouseDown.location - next.location;
                if (offset)
                    *offset = moved;
                return dragDirection(moved);
            }
        }
    }
    MouseDownTracker tracker(view, mouseDown.location, size);
    return tracker.run(offset);
}

} // namespace ext
