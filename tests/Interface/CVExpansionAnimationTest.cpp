// The swoop of a selected row's children in a real window.
#include "OutlineWindowFixture.h"

#include "Interface/Outline/CVItemExpansionSwoopView.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QTest>

namespace {

using outlinewindow::OutlineWindowFixture;

class ExpansionAnimationTest : public OutlineWindowFixture {
protected:
    void SetUp() override
    {
        OutlineWindowFixture::SetUp();
        VASwoopView::setClock([this] { return now; });
        platform::UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("CVOutlineViewShouldAnimate"));
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVOutlineViewShouldAnimate"));
        VASwoopView::setClock(nullptr);
        OutlineWindowFixture::TearDown();
    }
    CVItemExpansionSwoopView *swoop() const
    {
        const auto &animation = view()->expansionAnimation();
        return animation ? qobject_cast<CVItemExpansionSwoopView *>(animation->view) : nullptr;
    }
    void collapsePlan()
    {
        view()->selectRow(view()->rowForItem(plan));
        view()->_setIsExpandedForItemsUpdateRecursively(false, {plan}, false);
    }
    double now = 100;
};

// Collapsing the selected row swoops its children into it; the rows below
// move with the shrinking frame; at the end the swoop goes by itself.
TEST_F(ExpansionAnimationTest, CollapsingSwoopsTheChildrenIntoTheRow)
{
    collapsePlan();
    ASSERT_NE(swoop(), nullptr);
    EXPECT_EQ(view()->expansionAnimation()->row.get(), view()->rowForItem(plan));
    // Two children with a topic and a number cell each, the row's own cells,
    // the moving selection frame and the tab.
    EXPECT_GE(swoop()->cells().size(), 6u);
    EXPECT_FALSE(plan->isExpanded());

    now += 0.075;
    swoop()->tick();
    const double halfway = view()->_expansionAnimationDeltaY();
    EXPECT_GT(halfway, 0) << "the rows below are drawn lower while the children fold away";

    now += 0.2;
    swoop()->tick();
    QApplication::processEvents();
    EXPECT_FALSE(view()->expansionAnimation().has_value());
}

// A child's cells slide from their own frames into the row's and fade out:
// frames and alphas at the start, halfway and at the end.
TEST_F(ExpansionAnimationTest, ChildCellsMoveAndFadeOverTheDuration)
{
    CVOutlineRow *row = view()->rowForItem(plan);
    CVOutlineRow *child = view()->rowForItem(flights);
    CVTableColumn *column = view()->outlineColumn();
    CVOutlineViewCellProtocol *cell = child->cellForColumn(column);
    const QRectF own = child->dataCellFrameInColumn(column), target = row->dataCellFrameInColumn(column);
    ASSERT_NE(own, target);
    auto *topic = dynamic_cast<CVOutlineCell *>(row->cellForColumn(column));
    ASSERT_NE(topic, nullptr);
    topic->setShouldDrawTitle(false); // as an edit ended by the handle's click leaves it
    collapsePlan();
    ASSERT_NE(swoop(), nullptr);
    EXPECT_TRUE(topic->shouldDrawTitle()) << "the swoop draws the row's own title";
    EXPECT_EQ(swoop()->frameOfCell(cell), own);
    EXPECT_EQ(swoop()->parameterOfCell(cell).value_or(-1), 1);

    now += 0.075;
    swoop()->tick();
    const QRectF middle = swoop()->frameOfCell(cell);
    const double alpha = swoop()->parameterOfCell(cell).value_or(-1);
    EXPECT_GT(middle.y(), target.y());
    EXPECT_LT(middle.y(), own.y());
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 1);

    now += 0.1;
    swoop()->tick();
    EXPECT_EQ(swoop()->frameOfCell(cell), target);
    EXPECT_EQ(swoop()->parameterOfCell(cell).value_or(-1), 0);
}

// With Shift held the same animation takes 5 seconds.
TEST_F(ExpansionAnimationTest, ShiftMakesItFiveSeconds)
{
    QWindow *window = controller->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    collapsePlan();
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    ASSERT_NE(swoop(), nullptr);
    now += 4.9;
    swoop()->tick();
    EXPECT_TRUE(swoop()->isMoving()) << "still moving after 4.9 s";
    now += 0.2;
    swoop()->tick();
    EXPECT_FALSE(swoop()->isMoving());
}

// Children that lie outside the visible rows start no animation.
TEST_F(ExpansionAnimationTest, ChildrenOffScreenStartNone)
{
    CVItem *relax = document->outline()->rootItem()->children().back().get();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (int i = 0; i < 60; ++i)
            addRow(document->outline()->rootItem(), QStringLiteral("Row %1").arg(i));
    }
    view()->updateChildrenOfItemAtPath({});
    view()->layoutCells();
    CVOutlineRow *row = view()->rowForItem(plan);
    CVOutlineRow *after = view()->rowForItem(relax);
    const double childrenBottom = row->maxYPosition();
    view()->enclosingScrollView()->scrollClipViewToPoint(QPointF(0, after->yPosition()));
    QApplication::processEvents();
    if (view()->visibleRect().top() < childrenBottom)
        FAIL() << "the window cannot scroll the children out of sight";
    view()->beginExpansionAnimationForRowResultExpanded(row, true);
    EXPECT_EQ(swoop(), nullptr);
}

// While a cell is being edited the editor's frame stands still and no moving
// outline is drawn.
TEST_F(ExpansionAnimationTest, WhileEditingTheEditorFrameStandsStill)
{
    CVOutlineRow *row = view()->rowForItem(plan);
    view()->selectRow(row);
    view()->editRowColumnWithEvent(row, view()->outlineColumn(), nullptr);
    ASSERT_TRUE(view()->isEditing());
    const QRectF editor = view()->editorSelectionFrame();
    view()->beginExpansionAnimationForRowResultExpanded(row, false);
    ASSERT_NE(swoop(), nullptr);
    auto *topic = dynamic_cast<CVOutlineCell *>(row->cellForColumn(view()->outlineColumn()));
    ASSERT_NE(topic, nullptr);
    EXPECT_FALSE(topic->shouldDrawTitle()) << "the field editor shows the title";
    CVRowSelectionCell *still = nullptr;
    for (auto *cell : swoop()->cells())
        if (auto *selection = dynamic_cast<CVRowSelectionCell *>(cell); selection && selection != swoop()->selectionCell())
            still = selection;
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(swoop()->frameOfCell(still), editor);
    auto *moving = dynamic_cast<CVRowSelectionCell *>(swoop()->selectionCell());
    ASSERT_NE(moving, nullptr);
    EXPECT_NE(moving->bottomStyle(), 0) << "the moving cell draws nothing";
    EXPECT_NE(moving->bottomStyle(), 1);
    now += 0.075;
    swoop()->tick();
    EXPECT_EQ(swoop()->frameOfCell(still), editor);
}

// A new animation ends the running one at once.
TEST_F(ExpansionAnimationTest, ASecondAnimationEndsTheFirst)
{
    collapsePlan();
    QPointer<CVItemExpansionSwoopView> first = swoop();
    ASSERT_TRUE(first);
    view()->_setIsExpandedForItemsUpdateRecursively(true, {plan}, false);
    ASSERT_NE(swoop(), nullptr);
    EXPECT_NE(swoop(), first.data());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isHidden());
    for (auto *cell : first->cells())
        if (auto *outlineCell = dynamic_cast<CVOutlineCell *>(cell))
            EXPECT_EQ(outlineCell->animationParameter(), 255) << "the first one's cells end at full opacity";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the first swoop is gone";
}

// Without the preference rows change at once.
TEST_F(ExpansionAnimationTest, OffByPreference)
{
    platform::UserDefaults::standardUserDefaults().setBoolForKey(false, QStringLiteral("CVOutlineViewShouldAnimate"));
    collapsePlan();
    EXPECT_EQ(swoop(), nullptr);
}

} // namespace
