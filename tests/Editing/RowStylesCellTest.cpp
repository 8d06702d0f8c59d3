/*
 * Checks the strip of style chits in an outline row: its size and place, hit testing, clicks and
 * drags, and the bubble that names a style while something is dragged over it. The cell is a
 * shared object and its drag runner and indicator are static, so the fixture fills them before
 * each test and empties them after it. A stub host scripts the mouse and records selections, and a
 * manual timer source moves time on only when a test says so.
 */
#include "StubOutlineView.h"

#include "Editing/CVRowStylesCell.h"
#include "Editing/CVThoughtBubbleIndicatorView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes styles from the item itself, where the base class hands out one fixed style, and records
// selection requests without carrying them out.
class StylesHost : public StubOutlineView {
public:
    VSStyle *styleForItemDepth(CVItem *item, int depth) override { return item ? item->styleForDepth(depth) : nullptr; }
    void selectStyleForItemDepthExtendSelection(CVItem *item, int depth, bool extend) override
    {
        selected.push_back({item, depth, extend});
    }
    struct Selected {
        CVItem *item;
        int depth;
        bool extend;
    };
    std::vector<Selected> selected;
};

class RowStylesCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual source has to be in place before the cell starts a timer, or the delays would
        // not follow advance().
        platform::TimerSource::setShared(&timers);
        outline = platform::make<CVOutline>(nullptr);
        row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        // One row at depths 0, 1 and 2, so a chit's index in the strip equals its depth.
        for (int depth = 0; depth < 3; ++depth)
            selections.append(CVSelection(row.get(), depth));
        cell = CVRowStylesCell::sharedStylesCell();
        cell->setSelections(selections);
    }
    void TearDown() override
    {
        // The shared cell, the runner and the indicator outlive the test, while the row, the host
        // and the variables a runner captures do not. They are let go here, and the timer source
        // last, so that clearing the indicator still finds the timers it was started with.
        CVRowStylesCell::clearDragIndicator();
        CVRowStylesCell::setStyleDragRunner(nullptr);
        cell->setSelections({});
        platform::TimerSource::setShared(nullptr);
    }
    double side() const { return CVRowStylesCell::chitSide(); }

    platform::ManualTimerSource timers;
    platform::Ref<CVOutline> outline;
    platform::Ref<CVItem> row;
    QList<CVSelection> selections;
    CVRowStylesCell *cell = nullptr;
    StylesHost host;
};

TEST_F(RowStylesCellTest, StripSizeAndPlace)
{
    EXPECT_DOUBLE_EQ(side(), 14);
    struct Case {
        int count;
        double width;
    };
    // Gaps of 3 stand between chits but not after the last: three chits take 42 + 6 = 48, a single
    // one just 14.
    for (const Case &c : {Case{0, 0}, Case{1, 14}, Case{3, 14 * 3 + 3 * 2}}) {
        SCOPED_TRACE(c.count);
        EXPECT_DOUBLE_EQ(CVRowStylesCell::cellSizeForStyleCount(c.count).width(), c.width);
        const QRectF strip = CVRowStylesCell::stylesRectForBoundsStyleCount(QRectF(10, 20, 200, 31), c.count);
        EXPECT_DOUBLE_EQ(strip.right(), 210 - 7);
        // For a strip 14 high this is 20 + 17 * 0.5 = 28.5, which rint takes to the even
        // neighbour, 28.
        EXPECT_DOUBLE_EQ(strip.y(), std::rint(20 + (31 - strip.height()) * 0.5));
    }
    EXPECT_EQ(cell->cellSizeForBounds(QRectF()), QSizeF(48, 14));
}

TEST_F(RowStylesCellTest, HitTestsWithAndWithoutClosest)
{
    // The chits cover 100 to 114, 117 to 131 and 134 to 148.
    const QRectF strip(100, 0, 48, 14);
    struct Case {
        const char *name;
        double x;
        int exact;
        int closest;
    };
    // The first gap runs from 114 to 117 with its middle at 115.5, so 114.5 belongs to the first
    // chit and 116.8 to the second when the closest is asked for.
    const Case cases[] = {
        {"on the first chit", 105, 0, 0},
        {"on the third chit", 100 + 2 * 17 + 1, 2, 2},
        {"in the gap, nearer the first", 100 + 14.5, -1, 0},
        {"in the gap, nearer the second", 100 + 16.8, -1, 1},
        {"right of the last chit", 160, -1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell->calculateHitFromPoint(QPointF(c.x, 5), strip, false).index, c.exact);
        EXPECT_EQ(cell->calculateHitFromPoint(QPointF(c.x, 5), strip, true).index, c.closest);
    }
    // The answer is 0 on a chit and 1 in a gap.
    EXPECT_EQ(cell->shouldTrackMouseFromPoint(QPointF(105, 5), strip), 0);
    EXPECT_EQ(cell->shouldTrackMouseFromPoint(QPointF(100 + 14.5, 5), strip), 1);
    // With no selections there is no chit to be closest to, so even the lenient test finds
    // nothing.
    cell->setSelections({});
    EXPECT_EQ(cell->calculateHitFromPoint(QPointF(105, 5), strip, true).index, -1);
}

TEST_F(RowStylesCellTest, ClickSelectsDragWritesTheStyle)
{
    const QRectF strip(100, 0, 48, 14);
    platform::Event down;
    // x = 119 lies 2 points inside the second chit, the one for depth 1.
    down.location = QPointF(100 + 17 + 2, 5);
    host.trackAnswer = 0; // released within the slop
    EXPECT_EQ(cell->trackMouseInHostCellFrame(down, &host, strip), 0);
    ASSERT_EQ(host.selected.size(), 1u);
    EXPECT_EQ(host.selected[0].item, row.get());
    EXPECT_EQ(host.selected[0].depth, 1);
    EXPECT_FALSE(host.selected[0].extend);

    int drags = 0;
    // Takes the place of a real drag session, so the test can look at what would be dragged
    // without entering a drag loop.
    CVRowStylesCell::setStyleDragRunner([&](VSStyle *style, const QImage &image, QPointF) {
        ++drags;
        EXPECT_EQ(style, row->styleForDepth(1));
        EXPECT_FALSE(image.isNull());
    });
    // An answer other than 0 means the mouse left the slop, which turns the same press into a
    // drag.
    host.trackAnswer = 1;
    cell->trackMouseInHostCellFrame(down, &host, strip);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(host.selected.size(), 1u); // a drag selects nothing
    platform::Pasteboard *drag = platform::Pasteboard::pasteboardWithName(QStringLiteral("Apple CFPasteboard drag"));
    EXPECT_TRUE(drag->types().contains(VSStylesPasteboardType));

    try {
        // The cell refuses this way of tracking with an exception; reaching FAIL means that it
        // returned normally.
        cell->trackMouseInRectOfViewUntilMouseUp(down, strip, &host, true);
        FAIL() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), VBErrors::RejectedMethodErrorName);
    }
}

TEST_F(RowStylesCellTest, BubbleArmsShowsFadesAndClears)
{
    // This name is what the bubble's title is compared with at the end.
    row->styleForDepth(0)->setSelectionRelativeName(QStringLiteral("Row Style"));
    const QRectF strip(100, 0, 48, 14);
    using State = CVRowStylesCell::IndicatorState;
    CVRowStylesCell::updateDragIndicator(QPointF(105, 5), strip, &host, selections, 0);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), State::Armed);
    timers.advance(0.5);
    // Resting on the same point does not re-arm; another point does.
    CVRowStylesCell::updateDragIndicator(QPointF(105, 5), strip, &host, selections, 0);
    // 0.5 + 0.3 = 0.8 seconds after the first update. Had the second update restarted the wait,
    // only 0.3 would have passed and the state would still be Armed.
    timers.advance(0.3);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), State::Shown);
    CVRowStylesCell::clearDragIndicator();
    CVRowStylesCell::updateDragIndicator(QPointF(105, 5), strip, &host, selections, 0);
    timers.advance(0.5);
    // One point to the side restarts the wait, so after another 0.5 the bubble is still armed
    // although a full second has gone by. A further 0.25 shows it, which puts the delay above 0.5
    // and at no more than 0.75 seconds.
    CVRowStylesCell::updateDragIndicator(QPointF(106, 5), strip, &host, selections, 0);
    timers.advance(0.5);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), State::Armed);
    timers.advance(0.25);
    ASSERT_EQ(CVRowStylesCell::indicatorState(), State::Shown);
    QWidget *window = CVRowStylesCell::indicatorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::ToolTip);
    // The bubble lies near the pointer and must let mouse events through to what is below it.
    EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The fade takes 0.1 seconds: nothing at first, about half after 0.05, then exactly 1 with its
    // timer stopped.
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.0);
    timers.advance(0.05);
    EXPECT_NEAR(window->windowOpacity(), 0.5, 0.02);
    timers.advance(0.05);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_EQ(timers.activeTimerCount(), 0);
    EXPECT_EQ(CVRowStylesCell::indicatorView()->title(), QStringLiteral("Row Style"));

    // Leaving the strip clears from any state.
    CVRowStylesCell::updateDragIndicator(QPointF(300, 5), strip, &host, selections, 0);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), State::Idle);
    EXPECT_EQ(CVRowStylesCell::indicatorWindow(), nullptr);
}

TEST(ThoughtBubble, TitleGivesTheFrameSize)
{
    CVThoughtBubbleIndicatorView view;
    view.setTitle(QStringLiteral("Heading 1"));
    const QFontMetricsF metrics(CVThoughtBubbleIndicatorView::titleFont());
    const double w = std::ceil(metrics.horizontalAdvance(QStringLiteral("Heading 1")));
    const double h = std::ceil(metrics.height());
    // The corner radius comes from the rounded-up text height, and the bubble's height from the
    // radius: a text height of 15 gives r = 8 and 8 + 4 + 16 = 28.
    const double r = std::ceil(h * 0.5);
    EXPECT_DOUBLE_EQ(view.bubbleSize().width(), w + 4 + 2 * r);
    EXPECT_DOUBLE_EQ(view.bubbleSize().height(), r + 4 + 2 * r);
}

} // namespace
