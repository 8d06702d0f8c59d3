#pragma once

#include <QPointF>
#include <QSizeF>

class QMouseEvent;
class QWidget;

namespace platform {
struct Event;
}

namespace ext {

// After a left mouse-down in `view`: waits for the release or for the first
// drag that leaves the dead zone (the rectangle of half-size `size` around
// the press). Answers 0 for a click, 1 for a drag at least as vertical as it
// is horizontal, 2 for a more horizontal one; for a drag, `offset` (when
// given) receives the press's position minus the drag's.
//
// Drags inside the dead zone are swallowed. The release is handed back to its
// widget afterwards, so the caller still sees it. When the release can no
// longer come (the window is deactivated or hidden, the view goes away, a
// move arrives with the button already up) it ends as a click.
//
// Locations are the view's own (platform::ViewCoordinates, when the view has
// them). While a test has installed platform::ScriptedMouseTracking, the
// events come from its script instead of the event loop.
int trackMouseDownUntilMouseMovesOffset(QWidget *view, const QMouseEvent &mouseDown, const QSizeF &size,
                                        QPointF *offset = nullptr);
// The same after a press given as a cell event (location in view coordinates).
int trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &mouseDown, const QSizeF &size,
                                        QPointF *offset = nullptr);

} // namespace ext
