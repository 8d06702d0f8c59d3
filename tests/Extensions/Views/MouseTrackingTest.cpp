/*
 * Checks how a mouse press is told apart as a click, a vertical drag or a horizontal drag,
 * returned as 0, 1 and 2. The first two tests put real events in the queue before tracking starts,
 * because the call does not return until the gesture is decided. The last one replaces the event
 * queue with a script of positions. Drag results also carry the offset from the drag point back to
 * the press.
 */
#include <gtest/gtest.h>

#include "Extensions/Views/MouseTracking.h"
#include "Platform/AppKit/MouseTracking.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <vector>
#include <QWidget>

namespace {

// Remembers the releases it gets, to show the caller still receives them.
class View : public QWidget {
public:
    int releases = 0;
    int moves = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
    void mouseMoveEvent(QMouseEvent *) override { ++moves; }
};

// Allocated on the heap because postEvent takes ownership of the event. A move carries no button
// of its own, only the set of buttons held down.
QMouseEvent *mouse(QWidget *view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return new QMouseEvent(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
}

struct Tracking : ::testing::Test {
    View view;
    const QPointF down{50, 50};
    Tracking()
    {
        view.resize(200, 200);
        view.show();
    }
    // Takes the distance from the press point, not a position: a delta of (2, 5) is sent as (52,
    // 55).
    void post(QEvent::Type type, QPointF delta, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QCoreApplication::postEvent(&view, mouse(&view, type, down + delta, buttons));
    }
    // The press is handed straight to the tracking call and is not delivered to the view, so the
    // events that decide the gesture must be posted beforehand.
    int track(QPointF *offset = nullptr)
    {
        QMouseEvent press(QEvent::MouseButtonPress, down, view.mapToGlobal(down), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        return ext::trackMouseDownUntilMouseMovesOffset(&view, press, QSizeF(3, 3), offset);
    }
};

} // namespace

TEST_F(Tracking, ClickOrDragByDirection)
{
    struct Case {
        const char *name;
        QPointF drag; // none: the release comes first
        int result;
    };
    // With a dead zone of 3 by 3, a drag of (2, 5) leaves it only vertically, while (6, 5) leaves
    // it both ways and counts as horizontal. A distance of exactly 3 is already outside.
    const Case cases[] = {
        {"click", QPointF(), 0},
        {"vertical drag", QPointF(2, 5), 1},
        {"horizontal drag", QPointF(6, 5), 2},
        {"upwards", QPointF(-1, -4), 1},
        {"on the dead zone's far edge", QPointF(3, 0), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.releases = view.moves = 0;
        // A small move inside the dead zone first: swallowed.
        post(QEvent::MouseMove, QPointF(1, -1));
        if (!c.drag.isNull())
            post(QEvent::MouseMove, c.drag);
        post(QEvent::MouseButtonRelease, QPointF());
        // An unlikely start value, so that the click case can show that the offset was not
        // written.
        QPointF offset(99, 99);
        EXPECT_EQ(track(&offset), c.result);
        if (c.result)
            EXPECT_EQ(offset, -c.drag);
        else
            EXPECT_EQ(offset, QPointF(99, 99));
        // Delivers what is still queued, so that the counts below are final and nothing is carried
        // over into the next case.
        QCoreApplication::processEvents();
        // The release always reaches the view, once; the swallowed move never does.
        EXPECT_EQ(view.releases, 1);
        // This covers the move that started the drag as well: it is used up by the tracking and
        // not passed on.
        EXPECT_EQ(view.moves, 0);
    }
}

TEST_F(Tracking, MissingReleaseEndsAsAClick)
{
    struct Case {
        const char *name;
        std::function<void()> loseIt;
    };
    // None of these posts a release, so the tracking must notice the loss itself or it would go on
    // waiting. The hide runs from a timer so that it happens inside the tracking loop. The last
    // move is far outside the dead zone, yet the raised button makes it a click.
    const Case cases[] = {
        {"window deactivated", [&] { QCoreApplication::postEvent(&view, new QEvent(QEvent::WindowDeactivate)); }},
        {"window hidden", [&] { QTimer::singleShot(0, &view, [&] { view.hide(); }); }},
        {"move with the button up", [&] { post(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case that hides the view would otherwise leave it hidden for the next one.
        view.show();
        c.loseIt();
        EXPECT_EQ(track(), 0);
    }
}

TEST_F(Tracking, ScriptedEventsWhenATestInstalledThem)
{
    struct Case {
        const char *name;
        std::vector<QPointF> drags; // then the script's release
        int result;
        QPointF offset;
    };
    // These are positions in the view, not distances: with the press at (50, 50), the point (52,
    // 55) gives the offset (-2, -5).
    const Case cases[] = {
        {"click", {}, 0, QPointF()},
        {"small moves then release", {QPointF(51, 52), QPointF(52, 49)}, 0, QPointF()},
        {"vertical", {QPointF(51, 51), QPointF(52, 55)}, 1, QPointF(-2, -5)},
        {"horizontal", {QPointF(56, 55)}, 2, QPointF(-6, -5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMouseTracking script;
        for (QPointF p : c.drags)
            script.drag(p);
        platform::MouseTrackingSource::setCurrent(&script);
        platform::Event press;
        press.location = down;
        QPointF offset;
        EXPECT_EQ(ext::trackMouseDownUntilMouseMovesOffset(&view, press, QSizeF(3, 3), &offset), c.result);
        EXPECT_EQ(offset, c.offset);
        // The script lives on the stack, so its pointer has to be removed before the pass ends.
        platform::MouseTrackingSource::setCurrent(nullptr);
    }
}
