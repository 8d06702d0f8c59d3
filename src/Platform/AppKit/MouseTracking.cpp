/*
 * Supplies the drags and the release that follow a press, either live from Qt or from a list
 * prepared in advance. The live source filters the application's events only while a call waits,
 * and turns the mouse event that ends the wait into an Event in the view's coordinates. Callers
 * get the source from current() and ask it for one event at a time.
 */
#include "Platform/AppKit/MouseTracking.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

MouseTrackingSource::~MouseTrackingSource() = default;
ViewCoordinates::~ViewCoordinates() = default;

namespace {

// Waits in a nested loop for the next mouse move or release anywhere in the
// application (the press grabbed the mouse for the view's window).
class LiveMouseTracking : public MouseTrackingSource, public QObject {
public:
    Event nextEventAfterPressInView(QWidget *view) override
    {
        QPointer<QWidget> guard(view);
        m_view = view;
        m_done = false;
        QEventLoop loop;
        m_loop = &loop;
        qApp->installEventFilter(this);
        // A null view is not waited for: its guard is null too, so the call returns a MouseUp at
        // once.
        if (view && !m_done)
            loop.exec();
        qApp->removeEventFilter(this);
        m_loop = nullptr;
        if (!guard) {
            // The view went away while tracking: end as a release.
            m_event.type = Event::MouseUp;
        }
        return m_event;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        QPointF point = m_view ? m_view->mapFromGlobal(mouse->globalPosition()) : mouse->position();
        // The point is in widget pixels by now; a view with its own units converts it further, and
        // a plain widget keeps the pixels.
        if (auto *coordinates = dynamic_cast<ViewCoordinates *>(m_view.data()))
            point = coordinates->viewPointFromWidgetPoint(point);
        m_event = Event();
        m_event.type = type == QEvent::MouseMove ? Event::MouseDragged : Event::MouseUp;
        m_event.location = point;
        m_event.modifiers = mouse->modifiers();
        m_event.button = mouse->button();
        m_done = true;
        if (m_loop)
            m_loop->quit();
        // The event still goes on to its receiver.
        return false;
    }

private:
    QPointer<QWidget> m_view;
    QEventLoop *m_loop = nullptr;
    Event m_event;
    bool m_done = false;
};

MouseTrackingSource *s_current = nullptr;

} // namespace

MouseTrackingSource *MouseTrackingSource::current()
{
    if (s_current)
        return s_current;
    static LiveMouseTracking *live = new LiveMouseTracking; // lives as long as the process
    return live;
}

void MouseTrackingSource::setCurrent(MouseTrackingSource *source)
{
    // Only the pointer is kept, so a source must be unset before it is destroyed.
    s_current = source;
}

void ScriptedMouseTracking::drag(QPointF location)
{
    Event event;
    event.type = Event::MouseDragged;
    event.location = location;
    m_events.push_back(event);
}

void ScriptedMouseTracking::release(QPointF location)
{
    Event event;
    event.type = Event::MouseUp;
    event.location = location;
    m_events.push_back(event);
}

Event ScriptedMouseTracking::nextEventAfterPressInView(QWidget *)
{
    ++m_taken;
    // Once the list is used up each call gives a release: after a single drag to (5, 5), the
    // second call returns MouseUp at (5, 5).
    if (m_events.isEmpty()) {
        Event up;
        up.type = Event::MouseUp;
        up.location = m_last;
        return up;
    }
    Event event = m_events.takeFirst();
    m_last = event.location;
    return event;
}

} // namespace platform
