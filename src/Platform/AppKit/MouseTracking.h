#pragma once

#include "Platform/AppKit/Event.h"

#include <QList>

class QWidget;

namespace platform {

// Where mouse tracking gets the events that follow a press: the drags and
// the release. The live source runs a nested event loop on the view until
// the next mouse event; tests install a scripted source instead, so tracking
// is tested without a window or a user.
class MouseTrackingSource {
public:
    virtual ~MouseTrackingSource();
    // The next MouseDragged or MouseUp event after a press in view, its
    // location in view coordinates (see ViewCoordinates).
    virtual Event nextEventAfterPressInView(QWidget *view) = 0;

    // The source in use; the live one unless a test set another.
    static MouseTrackingSource *current();
    // nullptr restores the live source. Not owned.
    static void setCurrent(MouseTrackingSource *source);
};

// Views whose own coordinates are not their widget's pixels (points,
// scrolled) implement this, so tracked events arrive in view coordinates.
class ViewCoordinates {
public:
    virtual ~ViewCoordinates();
    virtual QPointF viewPointFromWidgetPoint(QPointF widgetPoint) const = 0;
};

// A source that hands out a fixed list of events, then releases where the
// last one was (so tracking always ends).
class ScriptedMouseTracking : public MouseTrackingSource {
public:
    void append(Event event) { m_events.push_back(event); }
    void drag(QPointF location);
    void release(QPointF location);
    Event nextEventAfterPressInView(QWidget *view) override;
    int eventsTaken() const { return m_taken; }

private:
    QList<Event> m_events;
    int m_taken = 0;
    QPointF m_last;
};

} // namespace platform
