// The swoop of a selected row's children in a real window.
#include "OutlineWindowFixture.h"

#include "Interface/Outline/CVItemExpansionSwoopView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Platform/Foundation/UserDefaults.h"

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
    CVOutlineView *view() const { return controller->outlineView(); }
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
