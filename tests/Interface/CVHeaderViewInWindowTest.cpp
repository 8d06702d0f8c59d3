// The column header as a user meets it in a real document window: it redraws
// when the styles it shows change, names the shelf's chits, scrolls on while
// a column is dragged past the edge, and answers its keys without a mouse.
#include "OutlineWindowFixture.h"

#include "Editing/CVRowStylesCell.h"
#include "Editing/CVThoughtBubbleIndicatorView.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

namespace {

using outlinewindow::OutlineWindowFixture;
using outlinewindow::PaintRecorder;

class HeaderInWindowTest : public OutlineWindowFixture {
protected:
    void SetUp() override
    {
        OutlineWindowFixture::SetUp();
        platform::TimerSource::setShared(&timers);
    }
    void TearDown() override
    {
        CVRowStylesCell::clearDragIndicator();
        OutlineWindowFixture::TearDown();
        platform::TimerSource::setShared(nullptr);
    }
    CVHeaderView *header() const { return view()->headerView(); }
    // A mouse event in the header's pixels, buttons as given.
    void send(QEvent::Type type, QPointF pixels, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pixels, header()->mapToGlobal(pixels), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(header(), &event);
    }
    platform::ManualTimerSource timers;
};

// The header hears the styles it shows: a level style changed while the
// shelf shows redraws the shelf, and the titles' style redraws the titles
// with the shelf hidden.
TEST_F(HeaderInWindowTest, RedrawsWhenTheStylesItShowsChange)
{
    view()->setShouldShowRowStyles(true);
    QApplication::processEvents();
    const auto &styles = header()->shelfStyles();
    ASSERT_GE(styles.size(), 2u) << "the titles' style and a level style";
    struct Case {
        const char *name;
        bool shelf;
        size_t style;
    };
    for (const Case &c : {Case{"a level style, shelf shown", true, 1}, Case{"the titles' style, shelf hidden", false, 0}}) {
        SCOPED_TRACE(c.name);
        view()->setShouldShowRowStyles(c.shelf);
        QTest::qWait(20);
        PaintRecorder recorder(header());
        header()->shelfStyles()[c.style]->setValueForAttribute(QVariant::fromValue(QColor(Qt::red)),
                                                             VSFontFillColorStyleAttribute);
        QApplication::processEvents();
        EXPECT_FALSE(recorder.painted.isEmpty());
    }
}

// Resting on a chit of the header's shelf shows that style's name in a
// bubble over the chit; leaving the header takes it away.
TEST_F(HeaderInWindowTest, RestingOnAShelfChitNamesItsStyle)
{
    view()->setShouldShowRowStyles(true);
    QApplication::processEvents();
    const QRectF styles = header()->configureStylesCell();
    ASSERT_FALSE(styles.isEmpty());
    const QPointF chit(styles.x() + CVRowStylesCell::chitSide() / 2, styles.center().y());
    const QPointF pixels = header()->pointToWidget(chit);
    send(QEvent::MouseMove, pixels, Qt::NoButton);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Armed);
    timers.advance(CVRowStylesCell::IndicatorDelay + 0.05);
    ASSERT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Shown);
    EXPECT_EQ(CVRowStylesCell::indicatorView()->title(), header()->shelfStyles().front()->selectionRelativeName());
    // Over the chit, in the header: its arrow points into the header's strip.
    const QRect bubble = CVRowStylesCell::indicatorWindow()->geometry();
    const QPoint tip(bubble.center().x(), bubble.bottom());
    const QRect strip(header()->mapToGlobal(QPoint(0, 0)), header()->size());
    EXPECT_NEAR(tip.x(), header()->mapToGlobal(pixels.toPoint()).x(), CVRowStylesCell::chitSide());
    EXPECT_NEAR(tip.y(), strip.top(), strip.height()) << "the bubble stands on the header, not on the rows";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(header(), &leave);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Idle);
    // Away from the chits nothing is armed.
    send(QEvent::MouseMove, header()->pointToWidget(QPointF(styles.x() - 20, styles.center().y())), Qt::NoButton);
    EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Idle);
}

// A column resized or moved past the right edge of a scrolled outline: the
// view follows, and goes on scrolling ten times a second while the pointer
// stays out there; releasing stops it.
TEST_F(HeaderInWindowTest, DraggingAColumnPastTheEdgeScrollsOn)
{
    controller->window()->resize(420, 400);
    QApplication::processEvents();
    CVTableColumn *cost = view()->tableColumns().back().get();
    cost->setWidth(700);
    view()->sizeToFitManualColumnWidthChange(false);
    QApplication::processEvents();
    ASSERT_LT(view()->visibleRect().width() + 200, view()->frame().width()) << "columns wider than the window";

    struct Case {
        const char *name;
        bool resize;
    };
    for (const Case &c : {Case{"resizing", true}, Case{"moving", false}}) {
        SCOPED_TRACE(c.name);
        view()->enclosingScrollView()->scrollClipViewToPoint(QPointF(0, 0));
        QApplication::processEvents();
        // The topic column: the note column cannot be resized.
        CVTableColumn *first = view()->outlineColumn();
        const int index = view()->indexOfTableColumn(first);
        const double width = first->width();
        const double y = header()->headerHeight() / 2;
        const QPointF grab = c.resize ? QPointF(first->xPosition() + first->width(), y)
                                      : QPointF(first->xPosition() + first->width() / 2, y);
        const QPointF start = header()->pointToWidget(grab);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(10, 0), Qt::LeftButton);
        const QPointF outside(header()->width() + 40, start.y());
        send(QEvent::MouseMove, outside, Qt::LeftButton);
        ASSERT_EQ(header()->dragType(), c.resize ? CVHeaderView::DragResizing : CVHeaderView::DragMoving);
        EXPECT_TRUE(header()->isAutoscrolling());
        const double before = view()->visibleRect().x();
        for (int tick = 0; tick < 3; ++tick)
            timers.advance(CVHeaderView::AutoscrollInterval + 0.01);
        EXPECT_GT(view()->visibleRect().x(), before + 40) << "three steps past the edge";
        if (c.resize)
            EXPECT_GT(first->width(), width + 40);
        // Held out there long enough, a moved column passes the next one.
        for (int tick = 0; tick < 50 && !c.resize && view()->indexOfTableColumn(first) == index; ++tick)
            timers.advance(CVHeaderView::AutoscrollInterval + 0.01);
        send(QEvent::MouseButtonRelease, outside, Qt::NoButton);
        EXPECT_FALSE(header()->isAutoscrolling());
        const double stopped = view()->visibleRect().x();
        timers.advance(1);
        EXPECT_EQ(view()->visibleRect().x(), stopped);
        if (!c.resize)
            EXPECT_GT(view()->indexOfTableColumn(first), index) << "the moved column went right";
    }
}

// Tab reaches the header; Left and Right then choose a column (from either
// end when none is chosen, past the untitled note column) and Down edits the
// first row in that column.
TEST_F(HeaderInWindowTest, ItsKeysServeWithoutAMouse)
{
    EXPECT_TRUE(header()->focusPolicy() & Qt::TabFocus);
    header()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(header()->hasFocus());
    CVTableColumn *note = nullptr;
    for (const auto &column : view()->tableColumns())
        if (column->isNoteColumn())
            note = column.get();
    auto after = [&](CVTableColumn *column) {
        CVTableColumn *next = view()->columnAfterColumnWrap(column, true);
        return next == note ? view()->columnAfterColumnWrap(next, true) : next;
    };
    auto before = [&](CVTableColumn *column) {
        CVTableColumn *previous = view()->columnBeforeColumnWrap(column, true);
        return previous == note ? view()->columnBeforeColumnWrap(previous, true) : previous;
    };
    const auto &columns = view()->tableColumns();
    CVTableColumn *first = columns.front().get() == note ? after(note) : columns.front().get();
    QTest::keyClick(header(), Qt::Key_Right);
    EXPECT_EQ(view()->selectedColumn(), first);
    QTest::keyClick(header(), Qt::Key_Right);
    EXPECT_EQ(view()->selectedColumn(), after(first));
    QTest::keyClick(header(), Qt::Key_Left);
    EXPECT_EQ(view()->selectedColumn(), first);
    QTest::keyClick(header(), Qt::Key_Left);
    EXPECT_EQ(view()->selectedColumn(), before(first)) << "wraps";
    for (size_t i = 0; i < columns.size() + 1; ++i) {
        QTest::keyClick(header(), Qt::Key_Right);
        EXPECT_NE(view()->selectedColumn(), note) << "the arrows pass the note column";
    }
    view()->deselectAll();
    header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header(), Qt::Key_Left);
    EXPECT_EQ(view()->selectedColumn(), view()->lastColumn());

    CVTableColumn *topic = view()->outlineColumn();
    view()->selectColumnExtendSelection(topic, false);
    header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(header(), Qt::Key_Down);
    EXPECT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingColumn(), topic);
    EXPECT_EQ(view()->editingRow(), view()->firstRow());
}

// The ruler over a selected column spans that column: dragging the column's
// edge moves the ruler's right-hand markers with it while the drag goes on.
TEST_F(HeaderInWindowTest, ResizingAColumnMovesTheRulerSpanningIt)
{
    controller->setShowRuler(true);
    CVTableColumn *topic = view()->outlineColumn();
    view()->selectColumnExtendSelection(topic, false);
    view()->setFocus();
    QApplication::processEvents();
    CVMeasureView *ruler = controller->measureView();
    ASSERT_NE(ruler, nullptr);
    ASSERT_TRUE(ruler->isVisible());
    ruler->repaint();
    ASSERT_NE(ruler->target(), nullptr) << "the outline view measures for the ruler";
    const QList<QRectF> before = ruler->markerRects();
    ASSERT_FALSE(before.isEmpty());

    const double y = header()->headerHeight() / 2;
    const QPointF start = header()->pointToWidget(QPointF(topic->xPosition() + topic->width(), y));
    const QPointF end = start + QPointF(60 * view()->pointScale(), 0);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(10, 0), Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    ASSERT_EQ(header()->dragType(), CVHeaderView::DragResizing);
    QApplication::processEvents();
    ruler->repaint();
    const QList<QRectF> during = ruler->markerRects();
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    ASSERT_EQ(during.size(), before.size()) << "the same markers, moved";
    double rightmostBefore = 0, rightmostDuring = 0;
    for (int i = 0; i < before.size(); ++i) {
        rightmostBefore = std::max(rightmostBefore, before[i].right());
        rightmostDuring = std::max(rightmostDuring, during[i].right());
    }
    // Sixty points wider: the ruler's right margin moves out by as much on the ruler's own scale.
    EXPECT_GT(rightmostDuring - rightmostBefore, 30)
        << "the right margin follows the column's edge: " << rightmostBefore << " to " << rightmostDuring;
}

} // namespace
