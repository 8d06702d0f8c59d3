/*
 * Checks cells by themselves, with no view on screen: state cycling, copying, image and text
 * sizes, and mouse tracking. A tracking test fills a ScriptedMouseTracking with drag and release
 * events, installs it as the current MouseTrackingSource and sends the cell a press; the cell then
 * takes its further events from that script instead of a real mouse. The source is shared state,
 * so it must be set before tracking starts and cleared before the script is destroyed.
 */
#include "Platform/AppKit/ActionCell.h"
#include "Platform/AppKit/Cell.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MouseTracking.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace platform;

namespace {

// Counts highlight changes so tracking can be checked without a view.
class RecordingCell : public Cell {
public:
    using Cell::Cell;
    int continued = 0;
    bool stoppedUp = false;
    bool continueTrackingAtInView(QPointF, QPointF, QWidget *) override
    {
        ++continued;
        return true;
    }
    void stopTrackingAtInViewMouseIsUp(QPointF, QPointF, QWidget *, bool up) override { stoppedUp = up; }
};

// Declare it after the script it points at. Locals are destroyed in reverse order, so the source
// is back to null before the script goes. It restores null and not the previous source, so scopes
// must not be nested.
struct TrackingSourceScope {
    explicit TrackingSourceScope(MouseTrackingSource *s) { MouseTrackingSource::setCurrent(s); }
    ~TrackingSourceScope() { MouseTrackingSource::setCurrent(nullptr); }
};

Event press(QPointF p)
{
    Event e;
    e.location = p;
    return e;
}

} // namespace

TEST(Cell, StateCyclesThroughMixedOnlyWhenAllowed)
{
    struct Case {
        bool mixed;
        int from;
        int next;
    } cases[] = {{false, Cell::OffState, Cell::OnState}, {false, Cell::OnState, Cell::OffState},
                 {true, Cell::OffState, Cell::OnState},  {true, Cell::OnState, Cell::MixedState},
                 {true, Cell::MixedState, Cell::OffState}};
    for (const Case &c : cases) {
        Ref<Cell> cell = make<Cell>();
        cell->setAllowsMixedState(c.mixed);
        cell->setState(c.from);
        EXPECT_EQ(cell->nextState(), c.next) << c.mixed << " " << c.from;
    }
    Ref<Cell> cell = make<Cell>();
    cell->setState(Cell::MixedState); // not allowed: on
    EXPECT_EQ(cell->state(), Cell::OnState);
    // A number that names no state is not stored as it is: 7 reads back as on.
    cell->setState(7);
    EXPECT_EQ(cell->state(), Cell::OnState);
}

TEST(Cell, CopyIsIndependentAndKeepsSettings)
{
    Ref<ActionCell> cell = make<ActionCell>(QStringLiteral("Title"));
    cell->setTag(42);
    cell->setEditable(true);
    cell->setAction(QStringLiteral("toggle:"));
    cell->setRepresentedObject(7);
    Ref<Cell> copy = cell->copy();
    // The copy is made through a Cell handle, so the cast shows that copy() keeps the derived type
    // and with it the action.
    auto *actionCopy = dynamic_cast<ActionCell *>(copy.get());
    ASSERT_NE(actionCopy, nullptr);
    // The copy starts with a count of its own, held by this Ref alone, whatever the count of the
    // original.
    EXPECT_EQ(copy->retainCount(), 1);
    EXPECT_EQ(copy->stringValue(), QStringLiteral("Title"));
    EXPECT_EQ(copy->tag(), 42);
    EXPECT_TRUE(copy->isEditable());
    EXPECT_EQ(actionCopy->action(), QStringLiteral("toggle:"));
    copy->setStringValue(QStringLiteral("Other"));
    EXPECT_EQ(cell->stringValue(), QStringLiteral("Title"));
}

TEST(Cell, ImageRectCentresThePointSizeOfA2xImage)
{
    QImage image(32, 16, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the 32 by 16 pixels measure 16 by 8 points, and the cell reports points.
    image.setDevicePixelRatio(2);
    Ref<Cell> cell = make<Cell>(image);
    EXPECT_EQ(cell->cellSize(), QSizeF(16, 8));
    // Centring gives x = 10 + (21 - 16) / 2 = 12.5 and y = 20 + (21 - 8) / 2 = 26.5; both come out
    // rounded down, as 12 and 26.
    EXPECT_EQ(cell->imageRectForBounds(QRectF(10, 20, 21, 21)), QRectF(12, 26, 16, 8));
}

TEST(Cell, TextSizeGrowsWithTextAndWrapsToBounds)
{
    Ref<Cell> shortCell = make<Cell>(QStringLiteral("ab"));
    Ref<Cell> longCell = make<Cell>(QStringLiteral("a much longer title that wraps"));
    EXPECT_LT(shortCell->cellSize().width(), longCell->cellSize().width());
    EXPECT_EQ(shortCell->cellSize().height(), longCell->cellSize().height());
    // A width of 60 forces the long title onto several lines, while the height of 1000 leaves room
    // for them all.
    EXPECT_GT(longCell->cellSizeForBounds(QRectF(0, 0, 60, 1000)).height(), longCell->cellSize().height());
}

TEST(Cell, TrackingTable)
{
    const QRectF rect(0, 0, 20, 20);
    struct Case {
        const char *name;
        QList<Event> script;
        bool untilMouseUp;
        bool answer;
    } cases[] = {
        {"release inside", {}, true, true},
        {"drag out and back, release inside", {}, false, true},
        {"drag out without untilMouseUp", {}, false, false},
        {"release outside", {}, true, false},
    };
    auto drag = [](QPointF p) { Event e; e.type = Event::MouseDragged; e.location = p; return e; };
    auto up = [](QPointF p) { Event e; e.type = Event::MouseUp; e.location = p; return e; };
    cases[0].script = {drag({5, 5}), up({6, 6})};
    cases[1].script = {drag({5, 5}), drag({8, 8}), up({9, 9})};
    // The second drag, at x = 30, leaves the 20 wide rectangle and ends tracking, so the release
    // back inside at (5, 5) cannot turn the answer to true.
    cases[2].script = {drag({5, 5}), drag({30, 5}), up({5, 5})};
    cases[3].script = {drag({30, 30}), up({30, 30})};
    for (const Case &c : cases) {
        ScriptedMouseTracking script;
        for (const Event &e : c.script)
            script.append(e);
        TrackingSourceScope scope(&script);
        Ref<RecordingCell> cell = make<RecordingCell>();
        EXPECT_EQ(cell->trackMouseInRectOfViewUntilMouseUp(press({2, 2}), rect, nullptr, c.untilMouseUp), c.answer)
            << c.name;
        EXPECT_FALSE(cell->isHighlighted()) << c.name;
    }
    // A press outside the rectangle without untilMouseUp does not track at all.
    ScriptedMouseTracking script;
    TrackingSourceScope scope(&script);
    Ref<RecordingCell> cell = make<RecordingCell>();
    EXPECT_FALSE(cell->trackMouseInRectOfViewUntilMouseUp(press({40, 40}), rect, nullptr, false));
    // The script is empty, so the count shows that the cell refused before asking the source for
    // an event.
    EXPECT_EQ(script.eventsTaken(), 0);
}

TEST(Cell, MenuIsWeak)
{
    Ref<Cell> cell = make<Cell>();
    EXPECT_EQ(cell->menuForEventInRectOfView(press({0, 0}), QRectF(), nullptr), nullptr);
}
