/*
 * Runs the static VSStyle operations that work on a list of styles, plus copying one style into
 * another and the ordered style set, and checks the result through effective values. The fixture
 * supplies the context and fresh styles; a style may hold a value itself, take it from a cascade
 * parent or take it from an inherited named style. The operations write to the styles passed in,
 * so a case sets up local and parent values first, runs one operation, then reads back. Several
 * checks look past the value to where it is held, since a local value equal to the one coming from
 * the parent should not remain.
 */
#include "StyleTestSupport.h"

#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyleSet.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFont>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class VSStyleClassOperationsTest : public ::testing::Test, public StyleFixture {};

// Three styles under one parent: the first as given, the others plain; each
// case runs an operation over [first, second, third] and reads the result.
TEST_F(VSStyleClassOperationsTest, SetWideOperations)
{
    // setupFirst touches just the first style, while operation receives the whole list. That lets
    // a case give the first style a state the other two lack and show that it decides the outcome
    // for them as well.
    struct Case {
        const char *name;
        std::function<void(VSStyle *)> setupFirst;
        std::function<void(const VSStyle::StyleList &)> operation;
        const VSStyleAttribute *attribute;
        QVariant expected; // effective value in every style
    };
    // The toggles read the first style and give the opposite to the whole list, rather than
    // flipping each style by itself. With [single, none, none] the underline case ends as none,
    // none, none; flipping one by one would give none, single, single. Outline works the same way
    // with stroke widths 3.0 and 0.0. Alignment is passed as the number 2 and read back as
    // "center".
    const std::vector<Case> cases = {
        {"underline follows an underlined first style: off for all",
         [](VSStyle *s) { s->setValueForAttribute(QStringLiteral("single"), VSUnderlineStyleStyleAttribute); },
         [](const auto &styles) { VSStyle::underlineAttributeMap(styles, nullptr); }, VSUnderlineStyleStyleAttribute,
         QStringLiteral("none")},
        {"underline follows a plain first style: on for all", [](VSStyle *) {},
         [](const auto &styles) { VSStyle::underlineAttributeMap(styles, nullptr); }, VSUnderlineStyleStyleAttribute,
         QStringLiteral("single")},
        {"alignment", [](VSStyle *s) { s->setValueForAttribute(0, VSParagraphAlignmentStyleAttribute); },
         [](const auto &styles) { VSStyle::changeAlignmentValueAttributeMap(styles, 2, nullptr); },
         VSParagraphAlignmentStyleAttribute, QStringLiteral("center")},
        {"outline on", [](VSStyle *) {}, [](const auto &styles) { VSStyle::outlineAttributeMap(styles, nullptr); },
         VSFontStrokeWidthStyleAttribute, 3.0},
        {"outline off", [](VSStyle *s) { s->setValueForAttribute(3.0, VSFontStrokeWidthStyleAttribute); },
         [](const auto &styles) { VSStyle::outlineAttributeMap(styles, nullptr); }, VSFontStrokeWidthStyleAttribute,
         0.0},
        {"writing direction", [](VSStyle *) {},
         [](const auto &styles) { VSStyle::toggleBaseWritingDirectionAttributeMap(styles, nullptr); },
         VSParagraphBaseWritingDirectionStyleAttribute, QStringLiteral("right-to-left")},
        {"colour", [](VSStyle *) {},
         [](const auto &styles) { VSStyle::changeColorValueAttributeMap(styles, QColor(Qt::red), nullptr); },
         VSFontFillColorStyleAttribute, QColor(Qt::red)},
        {"font: bold from the converter",
         [](VSStyle *s) { s->setValueForAttribute(true, VSFontItalicStyleAttribute); },
         [](const auto &styles) {
             // The converter gets a font and returns a changed copy, and the operation turns the
             // difference back into attribute values. Bold comes back as 9 on the style's own
             // weight scale, not as QFont's number.
             VSStyle::changeFontAttributeMap(styles, [](const QFont &f) { QFont b(f); b.setBold(true); return b; },
                                             nullptr);
         },
         VSFontWeightStyleAttribute, 9.0},
        {"set value on styles", [](VSStyle *) {},
         [](const auto &styles) { VSStyle::setValueForAttributeStyles(QColor(Qt::yellow), VSBackgroundColorStyleAttribute, styles); },
         VSBackgroundColorStyleAttribute, QColor(Qt::yellow)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Parent and children are made anew for each case, so a value written by one operation
        // can't reach the next case through the cascade.
        auto parent = style();
        auto first = styleCascadingFrom(parent.get());
        auto second = styleCascadingFrom(parent.get());
        auto third = styleCascadingFrom(parent.get());
        // The setup has to come before the operation, because the toggles choose their direction
        // from what the first style holds at that moment.
        c.setupFirst(first.get());
        c.operation({first, second, third});
        // The attribute itself compares the values, so equality follows its rules rather than
        // those of QVariant.
        for (const auto &s : {first, second, third})
            EXPECT_TRUE(c.attribute->valuesEqual(s->valueForAttribute(c.attribute), c.expected))
                << s->valueForAttribute(c.attribute).toString().toStdString();
    }
}

TEST_F(VSStyleClassOperationsTest, OperationsLeaveNoRedundantValues)
{
    // One child has no value of its own and takes "center" from the parent; the other overrides it
    // with "left". Centring both must store nothing on the first and remove the override from the
    // second.
    auto parent = style();
    parent->setValueForAttribute(QStringLiteral("center"), VSParagraphAlignmentStyleAttribute);
    auto a = styleCascadingFrom(parent.get());
    auto b = styleCascadingFrom(parent.get());
    b->setValueForAttribute(QStringLiteral("left"), VSParagraphAlignmentStyleAttribute);
    VSStyle::changeAlignmentValueAttributeMap({a, b}, 2, nullptr);
    EXPECT_FALSE(a->hasLocallyDefinedAttributeKeys());
    EXPECT_FALSE(b->hasLocallyDefinedAttributeKeys()) << "its value now equals what it inherits";
    // With the local "left" gone, the 2 read here comes from the parent's "center".
    EXPECT_EQ(b->textAlignmentWithAttributeMap(nullptr), 2);
}

TEST_F(VSStyleClassOperationsTest, ApplyingANamedStyle)
{
    Ref<VSNamedStyle> heading = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Heading"), nullptr, QString(), true, -1);
    heading->setValueForAttribute(9, VSFontWeightStyleAttribute);
    heading->setValueForAttribute(18, VSFontSizeStyleAttribute);
    // This style defines no values. It is there to take the last place in an inherited list, so
    // that a change of order can be seen.
    Ref<VSNamedStyle> quiet = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Quiet"), nullptr, QString(), true, -1);

    auto plain = style();
    auto overriding = style();
    // Size is also defined by the heading and italic is not, so this style shows both outcomes: 30
    // gives way to 18, and italic is kept.
    overriding->setValueForAttribute(30, VSFontSizeStyleAttribute);
    overriding->setValueForAttribute(true, VSFontItalicStyleAttribute);
    auto alreadyInheriting = style();
    // The heading starts out first of two. Applying it must turn [heading, quiet] into [quiet,
    // heading]; appending without removing the old entry would give three.
    alreadyInheriting->setInheritedStyles({heading, quiet});

    VSStyle::applyNamedStyleToStyles(heading.get(), {plain, overriding, alreadyInheriting});
    for (const auto &s : {plain, overriding, alreadyInheriting}) {
        EXPECT_EQ(s->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 18.0);
        EXPECT_EQ(s->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
        EXPECT_EQ(s->inheritedStyles().last().get(), heading.get());
    }
    EXPECT_TRUE(overriding->valueForAttribute(VSFontItalicStyleAttribute).toBool()) << "values it does not define stay";
    EXPECT_EQ(alreadyInheriting->inheritedStyles().size(), 2) << "moved to the end, not added twice";
}

TEST_F(VSStyleClassOperationsTest, EffectBitsThroughSetStyle)
{
    // "Bold" on an italic style: copy, set the effect attributes, copy back.
    auto target = style();
    target->setValueForAttribute(true, VSFontItalicStyleAttribute);
    target->setValueForAttribute(20, VSFontSizeStyleAttribute);
    auto scratch = style();
    // setStyle brings over the target's values, so size 20 travels to the scratch style and back
    // although no line here sets it again.
    scratch->setStyle(target.get());
    scratch->setValueForAttribute(9, VSFontWeightStyleAttribute);
    // An invalid QVariant takes the value away instead of storing one, after which italic reads as
    // false.
    scratch->setValueForAttribute(QVariant(), VSFontItalicStyleAttribute);
    // Copying back must also drop what the scratch style no longer holds. If it merely added
    // values, the target's own italic would survive.
    target->setStyle(scratch.get());
    EXPECT_EQ(target->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_FALSE(target->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    EXPECT_EQ(target->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 20.0);
}

TEST_F(VSStyleClassOperationsTest, CommonValueIsInvalidWhenStylesDiffer)
{
    // One style gets 14 from its parent as an integer and the other holds 14.0 itself. They count
    // as common, so neither the place nor the number type of the value matters, just the effective
    // value.
    auto parent = style();
    parent->setValueForAttribute(14, VSFontSizeStyleAttribute);
    auto a = styleCascadingFrom(parent.get());
    auto b = style();
    b->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(VSStyle::commonValueForAttributeStyles(VSFontSizeStyleAttribute, {a, b}).toDouble(), 14.0);
    b->setValueForAttribute(15, VSFontSizeStyleAttribute);
    EXPECT_FALSE(VSStyle::commonValueForAttributeStyles(VSFontSizeStyleAttribute, {a, b}).isValid());
    // An empty list has no common value, so callers get the same invalid QVariant as for styles
    // that differ.
    EXPECT_FALSE(VSStyle::commonValueForAttributeStyles(VSFontSizeStyleAttribute, {}).isValid());
}

TEST_F(VSStyleClassOperationsTest, StyleSetKeepsEachStyleOnceInOrder)
{
    auto a = style(), b = style();
    Ref<VSStyleSet> set = VSStyle::createStyleSet();
    // The result of addStyle tells whether the set grew: a duplicate and a null both give false
    // and leave the count at 2. Adding b before a shows that the order is that of insertion.
    EXPECT_TRUE(set->addStyle(b.get()));
    EXPECT_TRUE(set->addStyle(a.get()));
    EXPECT_FALSE(set->addStyle(b.get()));
    EXPECT_FALSE(set->addStyle(nullptr));
    ASSERT_EQ(set->count(), 2);
    EXPECT_EQ(set->allObjects()[0].get(), b.get());
    set->removeStyle(b.get());
    EXPECT_FALSE(set->containsStyle(b.get()));
    EXPECT_EQ(set->count(), 1);
}

} // namespace
