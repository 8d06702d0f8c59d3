/*
 * Checks how a style works out a value from its links. Its own local value comes first, then its
 * named (inherited) styles with the last one strongest, then the styles it cascades from, and the
 * attribute's default when none defines it. The tests build small graphs of styles, change values
 * or links, and read the result at the lower end. Others check that loops are refused, that
 * influence follows the same links, and that merging, trimming and flattening change local values
 * as expected.
 */
#include "StyleTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

using platform::make;
using platform::Ref;

namespace {

class VSStyleCascadeTest : public ::testing::Test, public StyleFixture {};

TEST_F(VSStyleCascadeTest, ChildReadsParentLocalWinsRemovalFallsBack)
{
    auto base = style();
    auto parent = styleCascadingFrom(base.get());
    auto child = styleCascadingFrom(parent.get());

    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 12.0) << "default without values";
    base->setValueForAttribute(14, VSFontSizeStyleAttribute);
    parent->setValueForAttribute(18, VSFontSizeStyleAttribute);
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);

    child->setValueForAttribute(9, VSFontSizeStyleAttribute);
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 9.0);
    EXPECT_EQ(parent->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);

    // An invalid QVariant removes the local 9, so the child reads its parent's 18 again.
    child->setValueForAttribute(QVariant(), VSFontSizeStyleAttribute);
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);
    parent->setValueForAttribute(QVariant(), VSFontSizeStyleAttribute);
    // With the parent's 18 gone too, the base's 14 shows through two levels.
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 14.0);
    EXPECT_FALSE(child->definesAttributeLocally(VSFontSizeStyleAttribute));
    // Names the style a value comes from, here the base, since neither the child nor its parent
    // defines the size any more.
    EXPECT_EQ(child->associatedStyleDefiningAttributeKey(QStringLiteral("font-size")), base.get());
}

TEST_F(VSStyleCascadeTest, RelinkingTheCascadeChangesWhatIsRead)
{
    auto a = style();
    auto b = style();
    a->setValueForAttribute(true, VSFontItalicStyleAttribute);
    auto child = styleCascadingFrom(a.get());
    EXPECT_TRUE(child->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    // Replaces the cascade rather than adding to it. b sets no italic, so the child reads the
    // default, false, and a's true no longer counts.
    child->setCascadeStyle(b.get());
    EXPECT_FALSE(child->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    child->setCascadeStyle(nullptr);
    EXPECT_TRUE(child->cascadeStyles().isEmpty());
}

TEST_F(VSStyleCascadeTest, SharedAncestorRanksBelowEveryPathToIt)
{
    // A cell style cascades from its column's style, then its row's style;
    // both reach the base style. The row's values must beat the base style's.
    auto base = style();
    auto levelStyle = styleCascadingFrom(base.get());
    auto rowStyle = styleCascadingFrom(levelStyle.get());
    auto columnStyle = styleCascadingFrom(base.get());
    // Column comes before row in the list, so its values win over the row's.
    auto cell = make<VSStyle>(context.get(), VSStyle::StyleList{columnStyle, rowStyle});

    base->setValueForAttribute(QColor(Qt::red), VSFontFillColorStyleAttribute);
    levelStyle->setValueForAttribute(QColor(Qt::blue), VSFontFillColorStyleAttribute);
    // A plain depth-first walk would go cell, column, base and find red before reaching the row
    // side. Base must wait until each path to it is done, so blue from the level style wins.
    EXPECT_EQ(cell->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::blue));
    columnStyle->setValueForAttribute(QColor(Qt::green), VSFontFillColorStyleAttribute);
    EXPECT_EQ(cell->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::green));

    const auto &order = cell->resolutionOrder();
    // Cell, column, row, level and base: base is listed once although two paths lead to it. ASSERT
    // also guards back(), which needs a non-empty list.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order.back(), base.get());
}

TEST_F(VSStyleCascadeTest, NamedStyleShowsThroughInheritingStyle)
{
    auto parent = style();
    parent->setValueForAttribute(20, VSFontSizeStyleAttribute);
    auto child = styleCascadingFrom(parent.get());
    Ref<VSNamedStyle> heading = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Heading"), nullptr, QString(), true, -1);
    heading->setValueForAttribute(30, VSFontSizeStyleAttribute);
    heading->setValueForAttribute(9, VSFontWeightStyleAttribute);

    // The heading's 30 beats the parent's 20, though the parent was linked first. The local 10 set
    // below then beats both.
    child->setInheritedStyles({heading});
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 30.0) << "named style beats cascade";
    EXPECT_EQ(child->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    child->setValueForAttribute(10, VSFontSizeStyleAttribute);
    EXPECT_EQ(child->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 10.0) << "local beats named style";

    // A later named style wins over an earlier one.
    Ref<VSNamedStyle> light = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Light"), nullptr, QString(), true, -1);
    light->setValueForAttribute(3, VSFontWeightStyleAttribute);
    // Both named styles set the weight, 9 and 3. The last in the list is the stronger, so 3 is
    // read.
    child->setInheritedStyles({heading, light});
    EXPECT_EQ(child->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 3.0);
    EXPECT_FALSE(child->isEmpty());
}

TEST_F(VSStyleCascadeTest, CyclesAreRefused)
{
    auto a = style();
    auto b = styleCascadingFrom(a.get());
    auto c = styleCascadingFrom(b.get());
    // c already reaches a through b, so this link would close a loop and looking up a value might
    // never end. A style linked to itself is the shortest such loop.
    EXPECT_THROW(a->setCascadeStyle(c.get()), platform::Exception);
    EXPECT_THROW(a->setCascadeStyle(a.get()), platform::Exception);
    // Inherited links count as well: c reaches a by cascade, so a may not inherit from c.
    EXPECT_THROW(a->setInheritedStyles({c}), platform::Exception);
    // A refused link must leave no trace, neither in the cascade list nor in the inherited one.
    EXPECT_TRUE(a->cascadeStyles().isEmpty());
    EXPECT_TRUE(a->inheritedStyles().isEmpty());
}

TEST_F(VSStyleCascadeTest, FlatteningFoldsInEverythingInherited)
{
    auto base = style();
    base->setValueForAttribute(QColor(Qt::red), VSBackgroundColorStyleAttribute);
    auto parent = styleCascadingFrom(base.get());
    parent->setValueForAttribute(16, VSFontSizeStyleAttribute);
    Ref<VSNamedStyle> named = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Bold"), nullptr, QString(), true, -1);
    named->setValueForAttribute(9, VSFontWeightStyleAttribute);
    auto child = styleCascadingFrom(parent.get());
    child->setInheritedStyles({named});
    child->setValueForAttribute(true, VSFontItalicStyleAttribute);

    // Each of the four values comes from a different place: base, parent, named style and the
    // child itself. The flat style must hold them locally and keep no links.
    Ref<VSStyle> flat = child->createFlattenedStyle();
    EXPECT_TRUE(flat->cascadeStyles().isEmpty());
    EXPECT_TRUE(flat->inheritedStyles().isEmpty());
    // Four keys, not one for each known attribute: defaults are not written out.
    EXPECT_EQ(flat->copyLocallyDefinedAttributeKeys().size(), 4);
    // The casts give the differently typed globals one pointer type, which the braced list in the
    // loop needs.
    for (const VSStyleAttribute *attribute :
         {static_cast<VSStyleAttribute *>(VSBackgroundColorStyleAttribute), static_cast<VSStyleAttribute *>(VSFontSizeStyleAttribute),
          static_cast<VSStyleAttribute *>(VSFontWeightStyleAttribute), static_cast<VSStyleAttribute *>(VSFontItalicStyleAttribute)}) {
        EXPECT_TRUE(flat->definesAttributeLocally(attribute)) << attribute->key().toStdString();
        // Compares effective values, so flattening must not change what is read.
        EXPECT_TRUE(attribute->valuesEqual(flat->valueForAttribute(attribute), child->valueForAttribute(attribute)));
    }
}

TEST_F(VSStyleCascadeTest, InfluenceFollowsCascadesAndNamedStyles)
{
    auto base = style();
    auto level = styleCascadingFrom(base.get());
    auto row = styleCascadingFrom(level.get());
    auto column = styleCascadingFrom(base.get());
    auto cell = make<VSStyle>(context.get(), VSStyle::StyleList{column, row});
    Ref<VSNamedStyle> named = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("N"), nullptr, QString(), true, -1);
    // The named style hangs on the level style only. Cell and row reach it through level, but
    // column goes straight to base and must not be influenced.
    level->setInheritedStyles({named});
    auto stranger = style();

    // A style counts as influencing itself.
    EXPECT_TRUE(cell->isInfluencedByStyle(cell.get()));
    EXPECT_TRUE(cell->isInfluencedByStyle(base.get()));
    EXPECT_TRUE(cell->isInfluencedByStyle(level.get()));
    EXPECT_TRUE(cell->isInfluencedByStyle(named.get()));
    EXPECT_TRUE(row->isInfluencedByStyle(named.get()));
    EXPECT_FALSE(column->isInfluencedByStyle(named.get()));
    EXPECT_FALSE(cell->isInfluencedByStyle(stranger.get()));
    // Influence runs one way, from base down to cell and not back.
    EXPECT_FALSE(base->isInfluencedByStyle(cell.get()));
    // One match is enough: stranger has no link to column, but base does.
    EXPECT_TRUE(column->isInfluencedByAnyOfStyles({stranger, base}));
    EXPECT_FALSE(column->isInfluencedByAnyOfStyles({stranger, row}));

    // Non-recursive iteration sees only the direct associates, inherited first.
    std::vector<VSStyle *> seen;
    // Returning 0 lets the walk go on, as both associates are seen. With the root left out, level
    // itself must not appear.
    level->iterateAssociatedStylesIncludeRootRecursivelyContext(
        [&](VSStyle *s, void *) { seen.push_back(s); return 0; }, false, false, nullptr);
    EXPECT_EQ(seen, (std::vector<VSStyle *>{named.get(), base.get()}));
}

TEST_F(VSStyleCascadeTest, TidyingOperations)
{
    auto parent = style();
    parent->setValueForAttribute(14, VSFontSizeStyleAttribute);
    auto child = styleCascadingFrom(parent.get());
    child->setValueForAttribute(14, VSFontSizeStyleAttribute);  // redundant
    child->setValueForAttribute(5, VSFontWeightStyleAttribute); // the default: redundant too
    child->setValueForAttribute(true, VSFontItalicStyleAttribute);
    // 14 equals what the parent gives and 5 equals the default, so removing them changes nothing
    // that is read. Italic differs from its default and stays.
    child->removeRedundantValues();
    EXPECT_EQ(child->copyLocallyDefinedAttributeKeys(), QStringList{QStringLiteral("font-italic")});

    // Comparison yes drops what equals the other style; no drops what differs.
    auto other = style();
    other->setValueForAttribute(true, VSFontItalicStyleAttribute);
    auto a = style();
    a->setValueForAttribute(true, VSFontItalicStyleAttribute);
    a->setValueForAttribute(20, VSFontSizeStyleAttribute);
    // Copied before a is trimmed, so both comparisons start from the same two values.
    auto b = a->copy();
    // Italic is true in both styles and is dropped. Size 20 differs from the other style's default
    // of 12 and stays.
    a->removeAttributesBasedOnStyleComparison(other.get(), true);
    EXPECT_EQ(a->copyLocallyDefinedAttributeKeys(), QStringList{QStringLiteral("font-size")});
    // The opposite choice on the same values: size 20 is dropped because it differs, and italic
    // stays.
    b->removeAttributesBasedOnStyleComparison(other.get(), false);
    EXPECT_EQ(b->copyLocallyDefinedAttributeKeys(), QStringList{QStringLiteral("font-italic")});

    // Merging only missing values keeps what the receiver has.
    auto receiver = style();
    receiver->setValueForAttribute(8, VSFontSizeStyleAttribute);
    auto donor = style();
    donor->setValueForAttribute(30, VSFontSizeStyleAttribute);
    donor->setValueForAttribute(true, VSFontItalicStyleAttribute);
    // The receiver keeps its own 8 and gains only italic, which it lacked.
    receiver->mergeStyleOnlyMissingOnlyLocal(donor.get(), true, true);
    EXPECT_EQ(receiver->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 8.0);
    EXPECT_TRUE(receiver->localValueForAttribute(VSFontItalicStyleAttribute).toBool());
    // The plain merge overwrites, so the donor's 30 now replaces 8.
    receiver->mergeStyle(donor.get());
    EXPECT_EQ(receiver->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 30.0);

    // setStyle replaces; removeLocalValues clears values and named styles.
    receiver->setStyle(other.get());
    EXPECT_EQ(receiver->copyLocallyDefinedAttributeKeys(), QStringList{QStringLiteral("font-italic")});
    receiver->removeLocalValues();
    EXPECT_TRUE(receiver->isEmpty());
    // The source of the replacement must be untouched when the receiver is cleared.
    EXPECT_EQ(other->nonDefaultAttributeKeys(), QStringList{QStringLiteral("font-italic")});
}

TEST_F(VSStyleCascadeTest, RemoveLocalValuesGoesThroughAnInstalledReplacement)
{
    int calls = 0;
    // The replacement is static, so it applies to styles in general and not just to this one.
    VSStyle::setRemoveLocalValuesReplacement([&](VSStyle &s) {
        ++calls;
        // The replacement has to call this variant. Calling removeLocalValues here would lead back
        // into the replacement without end.
        s.removeLocalValuesWithoutReplacement();
    });
    auto s = style();
    s->setValueForAttribute(true, VSFontItalicStyleAttribute);
    s->removeLocalValues();
    // Must be cleared before the test returns: the lambda holds a reference to the local counter,
    // and later tests would otherwise still run it.
    VSStyle::setRemoveLocalValuesReplacement(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(s->hasLocallyDefinedAttributeKeys());
}

} // namespace
