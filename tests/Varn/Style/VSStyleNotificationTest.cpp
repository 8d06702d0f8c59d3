/*
 * Checks who is told when a style's effective values change, and what they are told. A change
 * gives a notice before and one after, each naming the style told and the instigator where the
 * change was made; the later one carries old and new values by key. Notices travel from a style to
 * those that cascade from or inherit it, but stop where the effective value stays the same. Owners
 * and listeners are set as plain pointers, so tests detach listeners that would otherwise go away
 * before their style.
 */
#include "StyleTestSupport.h"

#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

using platform::make;
using platform::Ref;

namespace {

class VSStyleNotificationTest : public ::testing::Test, public StyleFixture {};

TEST_F(VSStyleNotificationTest, OwnerSeesOldAndNewValuesWithInstigator)
{
    RecordingListener owner;
    auto s = style();
    s->setOwnerContainerKey(&owner, QStringLiteral("scriptStyle"));
    EXPECT_EQ(s->containerKey(), QStringLiteral("scriptStyle"));

    s->setValueForAttribute(18, VSFontSizeStyleAttribute);
    ASSERT_EQ(owner.wills.size(), 1u);
    // The pair holds the style told first and the instigator second; they are the same here
    // because the style was changed directly.
    EXPECT_EQ(owner.wills[0], std::make_pair(s.get(), s.get()));
    ASSERT_EQ(owner.dids.size(), 1u);
    EXPECT_EQ(owner.dids[0].instigator, s.get());
    const auto *entry = owner.dids[0].entry(QStringLiteral("font-size"));
    ASSERT_NE(entry, nullptr);
    // The style held no size before, so the old value is the effective default of 12 rather than
    // an invalid one.
    EXPECT_EQ(entry->oldValue.toDouble(), 12.0);
    EXPECT_EQ(entry->newValue.toDouble(), 18.0);
    EXPECT_EQ(owner.dids[0].entry(QStringLiteral("font-italic")), nullptr);

    // After the owner is cleared, the change to 19 must leave its count at 1.
    s->setOwnerContainerKey(nullptr, QString());
    s->setValueForAttribute(19, VSFontSizeStyleAttribute);
    EXPECT_EQ(owner.dids.size(), 1u);
}

TEST_F(VSStyleNotificationTest, DependentsHearChangesThatReachThem)
{
    auto base = style();
    auto level = styleCascadingFrom(base.get());
    auto row = styleCascadingFrom(level.get());
    auto column = styleCascadingFrom(base.get());
    // The cell reaches the base style by two routes, through the column and through row and level.
    // One change to the base must still give it a single notice.
    auto cell = make<VSStyle>(context.get(), VSStyle::StyleList{column, row});
    RecordingListener rowOwner, cellListener;
    row->setOwnerContainerKey(&rowOwner, QStringLiteral("scriptStyle"));
    cell->addListener(&cellListener);
    cell->addListener(&cellListener); // once only

    base->setValueForAttribute(true, VSFontItalicStyleAttribute);
    ASSERT_EQ(rowOwner.dids.size(), 1u);
    // The row is told, but the instigator stays the base style where the value was set, not the
    // level style between them.
    EXPECT_EQ(rowOwner.dids[0].instigator, base.get());
    ASSERT_NE(rowOwner.dids[0].entry(QStringLiteral("font-italic")), nullptr);
    EXPECT_TRUE(rowOwner.dids[0].entry(QStringLiteral("font-italic"))->newValue.toBool());
    EXPECT_EQ(cellListener.wills.size(), 1u) << "two paths, one notice";
    EXPECT_EQ(cellListener.dids.size(), 1u);

    // A value the row defines itself hides the base style's change from it.
    rowOwner.clear();
    cellListener.clear();
    // This change itself notifies the row's owner and the cell's listener, so the records are
    // emptied again before the step under test.
    row->setValueForAttribute(14, VSFontSizeStyleAttribute);
    rowOwner.clear();
    cellListener.clear();
    // Row and cell both stay at 14 while the base goes to 20. Even the notice before the change is
    // held back, so whether a dependent is affected must be settled before anything is sent.
    base->setValueForAttribute(20, VSFontSizeStyleAttribute);
    EXPECT_TRUE(rowOwner.dids.empty());
    EXPECT_TRUE(rowOwner.wills.empty());
    EXPECT_TRUE(cellListener.dids.empty()) << "the cell takes the size from the row as well";

    cell->removeListener(&cellListener);
    cellListener.clear();
    base->setValueForAttribute(false, VSFontItalicStyleAttribute);
    EXPECT_TRUE(cellListener.dids.empty());
}

TEST_F(VSStyleNotificationTest, RelinkingTellsWhatChanged)
{
    auto a = style();
    auto b = style();
    a->setValueForAttribute(true, VSFontItalicStyleAttribute);
    b->setValueForAttribute(20, VSFontSizeStyleAttribute);
    auto child = styleCascadingFrom(a.get());
    RecordingListener owner;
    child->setOwnerContainerKey(&owner, QStringLiteral("scriptStyle"));
    // Moving from one parent to the other changes two effective values at once: italic from true
    // to false, and size from 12 to 20. Both must be reported although the child stores neither,
    // and the child is the instigator because its link changed, not a parent's value.
    child->setCascadeStyle(b.get());
    ASSERT_EQ(owner.dids.size(), 1u);
    EXPECT_EQ(owner.dids[0].instigator, child.get());
    ASSERT_NE(owner.dids[0].entry(QStringLiteral("font-italic")), nullptr);
    ASSERT_NE(owner.dids[0].entry(QStringLiteral("font-size")), nullptr);
    EXPECT_EQ(owner.dids[0].entry(QStringLiteral("font-size"))->newValue.toDouble(), 20.0);
}

TEST_F(VSStyleNotificationTest, NamedStyleChangesReachInheritingStyles)
{
    Ref<VSNamedStyle> named = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("N"), nullptr, QString(), true, -1);
    auto s = style();
    s->setInheritedStyles({named});
    RecordingListener listener;
    s->addListener(&listener);
    named->setValueForAttribute(9, VSFontWeightStyleAttribute);
    ASSERT_EQ(listener.dids.size(), 1u);
    // A named style reaches its users through the inherited list instead of the cascade, with the
    // same rule: the instigator is the style that was edited.
    EXPECT_EQ(listener.dids[0].instigator, named.get());
    EXPECT_EQ(s->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    // The listener is declared after the style and is therefore destroyed first, so it has to be
    // detached here.
    s->removeListener(&listener);
}

TEST_F(VSStyleNotificationTest, DisabledNotificationsTellNobody)
{
    auto parent = style();
    auto child = styleCascadingFrom(parent.get());
    RecordingListener parentOwner, childListener;
    parent->setOwnerContainerKey(&parentOwner, QStringLiteral("k"));
    child->addListener(&childListener);

    // Disabling nests: after two calls a single enable still leaves the style silent, which the
    // italic change below relies on.
    parent->disableChangeNotifications();
    parent->disableChangeNotifications();
    parent->setValueForAttribute(20, VSFontSizeStyleAttribute);
    parent->enableChangeNotifications();
    parent->setValueForAttribute(true, VSFontItalicStyleAttribute);
    EXPECT_TRUE(parentOwner.wills.empty());
    EXPECT_TRUE(parentOwner.dids.empty());
    EXPECT_TRUE(childListener.dids.empty());
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 20.0) << "values still change";

    parent->enableChangeNotifications();
    // Exactly one notice arrives, for 21. The changes made during the silence are not delivered
    // afterwards.
    parent->setValueForAttribute(21, VSFontSizeStyleAttribute);
    EXPECT_EQ(parentOwner.dids.size(), 1u);
    EXPECT_EQ(childListener.dids.size(), 1u);

    // A dependent that is itself silenced hears nothing either.
    child->disableChangeNotifications();
    parent->setValueForAttribute(22, VSFontSizeStyleAttribute);
    EXPECT_EQ(childListener.dids.size(), 1u);
    // Balances the disable above, leaving the child's count even before its listener is detached.
    child->enableChangeNotifications();
    child->removeListener(&childListener);
}

TEST_F(VSStyleNotificationTest, ListenerMayEditStylesWhileBeingTold)
{
    // An owner that reacts by editing another style (as rows tidy their
    // parents' level styles) must not disturb the notice in progress.
    struct Reacting : VSStyleOwner {
        // Must be set before the first notice arrives, as the callback uses it without a check.
        VSStyle *other = nullptr;
        int did = 0;
        void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
        void styleDidChange(VSStyle *, const VSStyleChange &) override
        {
            ++did;
            // The running count doubles as the weight, so a final weight of 1 shows that the
            // nested edit happened on the first notice.
            other->setValueForAttribute(did, VSFontWeightStyleAttribute);
        }
    } owner;
    auto s = style();
    // This style has no owner of its own, so editing it inside the callback does not call back
    // into the same owner.
    auto other = style();
    owner.other = other.get();
    s->setOwnerContainerKey(&owner, QStringLiteral("k"));
    s->setValueForAttribute(true, VSFontItalicStyleAttribute);
    EXPECT_EQ(owner.did, 1);
    EXPECT_EQ(other->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 1.0);
}

} // namespace
