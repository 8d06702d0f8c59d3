#include "Varn/Style/VSStyledTextStorage.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextTab.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/Style/VSTextAttributesMemo.h"
#include "Platform/Text/MutableAttributedString.h"

#include <QColor>
#include "StyleTestSupport.h"

#include <gtest/gtest.h>

using platform::Range;
using platform::Ref;

namespace {

class VSStyledTextStorageTest : public ::testing::Test, public StyleFixture {
protected:
    VSStyledTextStorageTest()
    {
        undoManager->setGroupsByEvent(false);
        base->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
    }
    Ref<VSStyle> base = style();

    // "aaa" plain, "bbb" italic, "ccc" 20 pt.
    Ref<VSStyledTextStorage> threeRuns()
    {
        auto text = platform::make<VSStyledTextStorage>(QStringLiteral("aaabbbccc"), base.get(), nullptr);
        text->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(3, 3));
        text->setValueForAttributeRange(20.0, VSFontSizeStyleAttribute, Range(6, 3));
        return text;
    }
    static double sizeAt(VSStyledTextStorage *text, qsizetype i)
    {
        return text->attributeAtIndex(platform::FontSizeAttributeName, i).toDouble();
    }
};

TEST_F(VSStyledTextStorageTest, RunsReadTheirStyleThroughTheBaseStyle)
{
    auto text = threeRuns();
    Range r;
    Ref<VSStyle> first = text->styleAtIndex(0, &r);
    EXPECT_EQ(r.location, 0);
    EXPECT_EQ(r.length, 3);
    EXPECT_FALSE(first->hasLocallyDefinedAttributeKeys());
    EXPECT_EQ(first->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 12.0);
    Ref<VSStyle> second = text->styleAtIndex(4, &r);
    EXPECT_EQ(r.location, 3);
    EXPECT_TRUE(second->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    EXPECT_EQ(second->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 12.0);
    Ref<VSStyle> third = text->styleAtIndex(8, &r);
    EXPECT_EQ(r.location, 6);
    EXPECT_EQ(third->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 20.0);
    EXPECT_FALSE(third->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    EXPECT_TRUE(text->attributeAtIndex(platform::FontItalicAttributeName, 4).toBool());
    EXPECT_EQ(sizeAt(text.get(), 0), 12.0);
    EXPECT_EQ(sizeAt(text.get(), 7), 20.0);
}

TEST_F(VSStyledTextStorageTest, BaseStyleChangeReachesRunsThatDoNotOverride)
{
    auto text = threeRuns();
    text->setUndoManager(undoManager.get());
    base->setValueForAttribute(16.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(text.get(), 0), 16.0);
    EXPECT_EQ(sizeAt(text.get(), 4), 16.0);
    EXPECT_EQ(sizeAt(text.get(), 7), 20.0);
    EXPECT_FALSE(undoManager->canUndo()); // derived attributes record nothing

    // A replaced base style counts too.
    Ref<VSStyle> other = style();
    other->setValueForAttribute(9.0, VSFontSizeStyleAttribute);
    text->setBaseStyle(other.get());
    EXPECT_EQ(sizeAt(text.get(), 0), 9.0);
    EXPECT_EQ(sizeAt(text.get(), 7), 20.0);
    base->setValueForAttribute(30.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(text.get(), 0), 9.0);
}

TEST_F(VSStyledTextStorageTest, FullRangeStyleHoldsWhatEveryRunShares)
{
    auto text = threeRuns();
    Ref<VSStyle> mixed = text->createFullRangeStyle();
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(mixed->hasLocallyDefinedAttributeKeys());

    text->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(0, text->length()));
    Ref<VSStyle> common = text->createFullRangeStyle();
    EXPECT_EQ(common->copyLocallyDefinedAttributeKeys(), QStringList{QStringLiteral("font-italic")});

    auto empty = platform::make<VSStyledTextStorage>(QString(), base.get(), nullptr);
    EXPECT_FALSE(empty->createFullRangeStyle());

    // Only a text whose runs hold nothing of their own has nothing to give.
    auto plain = platform::make<VSStyledTextStorage>(QStringLiteral("plain"), base.get(), nullptr);
    EXPECT_TRUE(plain->hasOnlyPlainRuns());
    EXPECT_TRUE(empty->hasOnlyPlainRuns());
    EXPECT_FALSE(text->hasOnlyPlainRuns());
    EXPECT_FALSE(threeRuns()->hasOnlyPlainRuns());
    plain->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(4, 1));
    EXPECT_FALSE(plain->hasOnlyPlainRuns());
    plain->setValueForAttributeRange(QVariant(), VSFontItalicStyleAttribute, Range(4, 1));
    EXPECT_TRUE(plain->hasOnlyPlainRuns());
}

// Plain texts of one base style share what it gives while nothing changes;
// a text made after a change, of the style or of one it takes values from,
// shows the change.
TEST_F(VSStyledTextStorageTest, PlainTextsMadeAfterAStyleChangesShowTheChange)
{
    Ref<VSStyle> derived = style();
    derived->setCascadeStyle(base.get());
    auto first = platform::make<VSStyledTextStorage>(QStringLiteral("first"), base.get(), nullptr);
    auto firstDerived = platform::make<VSStyledTextStorage>(QStringLiteral("first"), derived.get(), nullptr);
    EXPECT_EQ(sizeAt(first.get(), 0), 12.0);
    EXPECT_EQ(sizeAt(firstDerived.get(), 0), 12.0);

    base->setValueForAttribute(18.0, VSFontSizeStyleAttribute);
    auto second = platform::make<VSStyledTextStorage>(QStringLiteral("second"), base.get(), nullptr);
    auto secondDerived = platform::make<VSStyledTextStorage>(QStringLiteral("second"), derived.get(), nullptr);
    EXPECT_EQ(sizeAt(second.get(), 0), 18.0);
    EXPECT_EQ(sizeAt(secondDerived.get(), 0), 18.0);
    EXPECT_EQ(sizeAt(first.get(), 0), 18.0);
    EXPECT_EQ(second->attributesAtIndex(0).identity(), first->attributesAtIndex(0).identity());

    derived->setValueForAttribute(true, VSFontItalicStyleAttribute);
    auto third = platform::make<VSStyledTextStorage>(QStringLiteral("third"), derived.get(), nullptr);
    EXPECT_TRUE(third->attributeAtIndex(platform::FontItalicAttributeName, 0).toBool());
    EXPECT_TRUE(third->hasOnlyPlainRuns());
    // Many base styles taking turns each keep giving their own look.
    std::vector<Ref<VSStyle>> styles;
    for (int i = 0; i < 24; ++i) {
        styles.push_back(style());
        styles.back()->setValueForAttribute(8.0 + i, VSFontSizeStyleAttribute);
    }
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(sizeAt(platform::make<VSStyledTextStorage>(QStringLiteral("row"), styles[size_t(i)].get(), nullptr).get(), 0),
                      8.0 + i);
}

TEST_F(VSStyledTextStorageTest, EditsKeepEqualRunsMergedAndUndo)
{
    auto text = threeRuns();
    text->setUndoManager(undoManager.get());
    const platform::AttributedString before = text->attributedString();

    undoManager->beginUndoGrouping();
    text->setValueForAttributeRange(QVariant(), VSFontItalicStyleAttribute, Range(3, 3)); // plain again
    undoManager->endUndoGrouping();
    Range r;
    text->styleAtIndex(0, &r);
    EXPECT_EQ(r.length, 6) << "the first two runs merge";

    undoManager->beginUndoGrouping();
    text->deleteCharactersInRange(Range(2, 5)); // "aa" + "cc"
    text->replaceCharactersInRangeWithString(Range(1, 0), QStringLiteral("x"));
    undoManager->endUndoGrouping();
    EXPECT_EQ(text->string(), QStringLiteral("axacc"));
    text->styleAtIndex(0, &r);
    EXPECT_EQ(r.length, 3);

    undoManager->undo();
    undoManager->undo();
    EXPECT_EQ(text->attributedString(), before);
    text->styleAtIndex(4, &r);
    EXPECT_EQ(r.location, 3);
    EXPECT_EQ(r.length, 3);
    undoManager->redo();
    EXPECT_EQ(text->styleAtIndex(0, &r), text->styleAtIndex(4));
    EXPECT_EQ(r.length, 6);
}

TEST_F(VSStyledTextStorageTest, SubrangeCopyKeepsStylesAndAttachments)
{
    auto text = threeRuns();
    auto attachment = platform::make<platform::TextAttachment>();
    text->insertAttributedStringAtIndex(platform::AttributedString::attributedStringWithAttachment(attachment), 4);
    auto copy = text->createStyledSubstringFromRange(Range(3, 5)); // "b", attachment, "bb", "c"
    EXPECT_EQ(copy->baseStyle(), base.get());
    EXPECT_EQ(copy->length(), 5);
    EXPECT_EQ(copy->attributesAtIndex(1).attachment(), attachment);
    // The attachment came without attributes: it takes a plain style of this text.
    EXPECT_FALSE(copy->styleAtIndex(1)->hasLocallyDefinedAttributeKeys());
    EXPECT_TRUE(copy->styleAtIndex(2)->valueForAttribute(VSFontItalicStyleAttribute).toBool());
    EXPECT_EQ(sizeAt(copy.get(), 4), 20.0);
    EXPECT_EQ(copy->styleAtIndex(0), copy->styleAtIndex(3)) << "equal styles stay one object in the copy";
    base->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(copy.get(), 0), 14.0);
}

TEST_F(VSStyledTextStorageTest, PlainTextAttributesBecomeRunStyles)
{
    platform::AttributedString plain(QStringLiteral("xy"),
                                     {{platform::FontSizeAttributeName, 12.0}});
    auto text = platform::make<VSStyledTextStorage>(plain, base.get(), nullptr);
    // Equal to the base style's size: nothing local.
    EXPECT_FALSE(text->styleAtIndex(0)->hasLocallyDefinedAttributeKeys());
    EXPECT_EQ(sizeAt(text.get(), 1), 12.0);
}

TEST_F(VSStyledTextStorageTest, PlainRunsOfOneLookShareTheirAttributes)
{
    auto one = platform::make<VSStyledTextStorage>(QStringLiteral("first"), base.get(), nullptr);
    auto two = platform::make<VSStyledTextStorage>(QStringLiteral("second"), base.get(), nullptr);
    // Texts of one look hold one dictionary between them, not one each.
    EXPECT_EQ(one->attributesAtIndex(0).identity(), two->attributesAtIndex(0).identity());
    // Asked for, a plain run still shows a style of its own text, cascading from the base style.
    Ref<VSStyle> shown = one->styleAtIndex(0);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->hasLocallyDefinedAttributeKeys());
    EXPECT_EQ(shown->cascadeStyles(), VSStyle::StyleList{base});
    EXPECT_EQ(one->styleAtIndex(3), shown);
    EXPECT_NE(two->styleAtIndex(0), shown);

    // Formatting and unformatting a range gives back the shared plain run.
    one->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(1, 2));
    EXPECT_NE(one->attributesAtIndex(1).identity(), two->attributesAtIndex(0).identity());
    one->setStyleRange(shown.get(), Range(1, 2));
    EXPECT_EQ(one->attributedString().runCount(), 1);
    EXPECT_EQ(one->attributesAtIndex(1).identity(), two->attributesAtIndex(0).identity());

    // A plain run taken into a text of another look takes that look, not the one it left.
    Ref<VSStyle> bold = style();
    bold->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
    auto other = platform::make<VSStyledTextStorage>(one->attributedString(), bold.get(), nullptr);
    EXPECT_FALSE(other->styleAtIndex(0)->hasLocallyDefinedAttributeKeys());
    EXPECT_EQ(other->styleAtIndex(0)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    EXPECT_EQ(other->attributeAtIndex(platform::FontWeightAttributeName, 0),
              bold->createTextAttributesWithAttributeMap(nullptr).value(platform::FontWeightAttributeName));
    // A change of the base style reaches the shared plain runs of the text.
    bold->setValueForAttribute(16.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(other.get(), 0), 16.0);
    EXPECT_EQ(sizeAt(one.get(), 0), 12.0);
}

// A text made from a string (every cell a file gives) holds what the same
// characters hold once a pass has fixed them, and shares the string.
TEST_F(VSStyledTextStorageTest, ATextMadeFromAStringHoldsWhatAPassGivesIt)
{
    const QString string = QStringLiteral("market ship meeting");
    auto made = platform::make<VSStyledTextStorage>(string, base.get(), nullptr);
    auto passed = platform::make<VSStyledTextStorage>(QString(), base.get(), nullptr);
    passed->replaceCharactersInRangeWithString(Range(0, 0), string);
    EXPECT_EQ(made->attributedString(), passed->attributedString());
    EXPECT_EQ(made->attributesAtIndex(0).identity(), passed->attributesAtIndex(0).identity());
    EXPECT_EQ(made->string().constData(), string.constData()) << "shared, not copied";
    EXPECT_TRUE(made->hasOnlyPlainRuns());
    EXPECT_FALSE(made->styleAtIndex(0)->hasLocallyDefinedAttributeKeys());
    EXPECT_EQ(made->styleAtIndex(0)->cascadeStyles(), VSStyle::StyleList{base});
    EXPECT_EQ(made->editedMask(), 0u);

    // Spare room is not kept; an empty string makes an empty text.
    QString roomy = string;
    roomy.reserve(256);
    EXPECT_LT(platform::make<VSStyledTextStorage>(roomy, base.get(), nullptr)->string().capacity(), 64);
    auto empty = platform::make<VSStyledTextStorage>(QString(), base.get(), nullptr);
    EXPECT_EQ(empty->length(), 0);
    EXPECT_EQ(empty->attributedString().runCount(), 0);

    // The attachment character goes through a pass, which takes off the
    // attachment attribute it cannot have without an attachment.
    const QString withAttachment = QStringLiteral("a") + QChar(platform::AttachmentCharacter) + QStringLiteral("b");
    auto attached = platform::make<VSStyledTextStorage>(withAttachment, base.get(), nullptr);
    auto attachedPassed = platform::make<VSStyledTextStorage>(QString(), base.get(), nullptr);
    attachedPassed->replaceCharactersInRangeWithString(Range(0, 0), withAttachment);
    EXPECT_EQ(attached->attributedString(), attachedPassed->attributedString());

    // It edits, follows its base style and undoes as any text.
    made->setUndoManager(undoManager.get());
    undoManager->beginUndoGrouping();
    made->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(0, 6));
    made->replaceCharactersInRangeWithString(Range(7, 4), QStringLiteral("boat"));
    undoManager->endUndoGrouping();
    EXPECT_EQ(made->string(), QStringLiteral("market boat meeting"));
    EXPECT_TRUE(made->attributeAtIndex(platform::FontItalicAttributeName, 2).toBool());
    undoManager->undo();
    EXPECT_EQ(made->string(), string);
    EXPECT_EQ(made->attributesAtIndex(0).identity(), passed->attributesAtIndex(0).identity());
    EXPECT_EQ(made->attributedString().runCount(), 1);
    base->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(made.get(), 9), 14.0);
}

// A run with values of its own (a bold word) is as cheap as a plain one:
// texts of one look hold one dictionary for it, whatever base style object
// each text has, and no style of their own until one is asked for.
TEST_F(VSStyledTextStorageTest, StyledRunsOfOneLookShareTheirAttributes)
{
    Ref<VSStyle> otherBase = style();
    otherBase->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
    auto boldWord = [](VSStyle *baseStyle) {
        auto text = platform::make<VSStyledTextStorage>(QStringLiteral("plan review"), baseStyle, nullptr);
        text->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, Range(5, 6));
        return text;
    };
    auto one = boldWord(base.get());
    auto two = boldWord(otherBase.get());
    EXPECT_EQ(one->attributesAtIndex(6).identity(), two->attributesAtIndex(6).identity());
    EXPECT_EQ(one->attributesAtIndex(0).identity(), two->attributesAtIndex(0).identity());
    EXPECT_NE(one->attributesAtIndex(0).identity(), one->attributesAtIndex(6).identity());
    EXPECT_EQ(one->attributeAtIndex(platform::FontWeightAttributeName, 6).toInt(), VSStyle::qtWeightForFontWeight(9.0));

    // Asked for, the run shows a style of its own text: its values, cascading from the text's base style.
    Range r;
    Ref<VSStyle> shown = one->styleAtIndex(7, &r);
    EXPECT_EQ(r.location, 5);
    EXPECT_EQ(r.length, 6);
    EXPECT_EQ(shown->copyLocallyDefinedAttributeKeys(), QStringList{VSFontWeightStyleAttribute->key()});
    EXPECT_EQ(shown->cascadeStyles(), VSStyle::StyleList{base});
    EXPECT_EQ(shown->context(), base->context());
    EXPECT_EQ(one->styleAtIndex(10), shown);
    EXPECT_NE(two->styleAtIndex(7), shown);
    // Changing what was shown changes no text: styles of runs are values.
    shown->setValueForAttribute(3.0, VSFontWeightStyleAttribute);
    EXPECT_EQ(two->attributeAtIndex(platform::FontWeightAttributeName, 6).toInt(), VSStyle::qtWeightForFontWeight(9.0));
    EXPECT_EQ(boldWord(base.get())->attributesAtIndex(6).identity(), two->attributesAtIndex(6).identity());

    // A change of one base style reaches its own texts' styled runs only.
    base->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(one.get(), 6), 20.0);
    EXPECT_EQ(sizeAt(two.get(), 6), 12.0);
    EXPECT_EQ(one->attributeAtIndex(platform::FontWeightAttributeName, 6).toInt(), VSStyle::qtWeightForFontWeight(9.0));
    // Taken into a text of another look, the run takes that look and keeps its own values.
    auto moved = platform::make<VSStyledTextStorage>(one->attributedSubstringFromRange(Range(5, 6)), otherBase.get(), nullptr);
    EXPECT_EQ(moved->attributesAtIndex(0).identity(), two->attributesAtIndex(6).identity());
    // Unformatting gives back the plain run; the same values again give back the shared dictionary.
    two->setValueForAttributeRange(QVariant(), VSFontWeightStyleAttribute, Range(5, 6));
    EXPECT_TRUE(two->hasOnlyPlainRuns());
    EXPECT_EQ(two->attributedString().runCount(), 1);
    two->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, Range(5, 6));
    EXPECT_EQ(two->attributesAtIndex(6).identity(), moved->attributesAtIndex(0).identity());
    // Undo brings back what the runs were.
    two->setUndoManager(undoManager.get());
    const platform::AttributedString before = two->attributedString();
    undoManager->beginUndoGrouping();
    two->setValueForAttributeRange(true, VSFontItalicStyleAttribute, Range(0, 11));
    undoManager->endUndoGrouping();
    EXPECT_TRUE(two->attributeAtIndex(platform::FontItalicAttributeName, 7).toBool());
    undoManager->undo();
    EXPECT_EQ(two->attributedString(), before);
}

// Cells below different parents each have a base of their own, cascading
// from a level style per parent that mostly holds the same values as the
// others: a styled run's look worked out under one of them may serve the
// others only while every value they take is the same, changes included.
TEST_F(VSStyledTextStorageTest, StyledRunsUnderBasesThatResolveAlikeFollowEveryValueTheyTake)
{
    auto level = [&](VSStyle *parent) {
        Ref<VSStyle> s = styleCascadingFrom(parent);
        s->setValueForAttribute(QStringLiteral("Courier"), VSFontFamilyNameStyleAttribute);
        s->setValueForAttribute(QVariant::fromValue(QList<platform::TextTab>()), VSParagraphTabStopsStyleAttribute);
        s->setValueForAttribute(36.0, VSParagraphDefaultTabIntervalStyleAttribute);
        return s;
    };
    auto boldWord = [](VSStyle *baseStyle) {
        auto text = platform::make<VSStyledTextStorage>(QStringLiteral("plan review"), baseStyle, nullptr);
        text->setValueForAttributeRange(9.0, VSFontWeightStyleAttribute, Range(5, 6));
        return text;
    };
    // What the bold run shows, and what its own style gives worked out afresh.
    auto shown = [](VSStyledTextStorage *text) { return text->attributesAtIndex(6).without(VSStyleAttributeName).toVariantMap(); };
    auto expected = [](VSStyledTextStorage *text) {
        return text->styleAtIndex(6)->createTextAttributesWithAttributeMap(nullptr).toVariantMap();
    };

    Ref<VSStyle> levelA = level(base.get());
    Ref<VSStyle> cellA = styleCascadingFrom(levelA.get());
    auto textA = boldWord(cellA.get());
    Ref<VSStyle> levelA2 = level(base.get());
    Ref<VSStyle> cellA2 = styleCascadingFrom(levelA2.get());
    auto textA2 = boldWord(cellA2.get());
    EXPECT_EQ(shown(textA.get()), expected(textA.get()));
    EXPECT_EQ(textA->attributeAtIndex(platform::FontFamilyAttributeName, 6).toString(), QStringLiteral("Courier"));
    EXPECT_EQ(textA->attributesAtIndex(6).without(VSStyleAttributeName).identity(),
              textA2->attributesAtIndex(6).without(VSStyleAttributeName).identity());

    // Bases that differ from A's in one value only, taken from their level
    // style or from further up.
    Ref<VSStyle> largerColumn = style();
    largerColumn->setValueForAttribute(14.0, VSFontSizeStyleAttribute);
    const struct {
        const char *name;
        const VSStyleAttribute *attribute; // set on the level style, or null
        QVariant value;
        VSStyle *column;
    } cases[] = {
        {"size", VSFontSizeStyleAttribute, 14.0, base.get()},
        {"italic", VSFontItalicStyleAttribute, true, base.get()},
        {"family", VSFontFamilyNameStyleAttribute, QStringLiteral("Times"), base.get()},
        {"tab stops", VSParagraphTabStopsStyleAttribute,
         QVariant::fromValue(QList<platform::TextTab>{platform::TextTab(platform::LeftTabStopType, 72)}), base.get()},
        {"tab interval", VSParagraphDefaultTabIntervalStyleAttribute, 72.0, base.get()},
        {"underline", VSUnderlineStyleStyleAttribute, 1, base.get()},
        {"size from the column", nullptr, QVariant(), largerColumn.get()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<VSStyle> levelB = level(c.column);
        if (c.attribute)
            levelB->setValueForAttribute(c.value, c.attribute);
        Ref<VSStyle> cellB = styleCascadingFrom(levelB.get());
        auto textB = boldWord(cellB.get());
        EXPECT_EQ(shown(textB.get()), expected(textB.get()));
        EXPECT_NE(shown(textB.get()), shown(textA.get()));
        // And A's look is still A's after B's was kept.
        EXPECT_EQ(shown(boldWord(styleCascadingFrom(levelA.get()).get()).get()), shown(textA.get()));
    }

    // A level style changed after its cells' look was kept: its texts show
    // the change, texts made after it too, and the other level's do not.
    levelA2->setValueForAttribute(QStringLiteral("Times"), VSFontFamilyNameStyleAttribute);
    EXPECT_EQ(textA2->attributeAtIndex(platform::FontFamilyAttributeName, 6).toString(), QStringLiteral("Times"));
    EXPECT_EQ(shown(textA2.get()), expected(textA2.get()));
    auto later = boldWord(styleCascadingFrom(levelA2.get()).get());
    EXPECT_EQ(later->attributeAtIndex(platform::FontFamilyAttributeName, 6).toString(), QStringLiteral("Times"));
    EXPECT_EQ(textA->attributeAtIndex(platform::FontFamilyAttributeName, 6).toString(), QStringLiteral("Courier"));
    EXPECT_EQ(boldWord(styleCascadingFrom(levelA.get()).get())->attributeAtIndex(platform::FontFamilyAttributeName, 6)
                  .toString(),
              QStringLiteral("Courier"));
    // A value taken back to what the others hold shares their look again.
    levelA2->setValueForAttribute(QStringLiteral("Courier"), VSFontFamilyNameStyleAttribute);
    EXPECT_EQ(shown(textA2.get()), shown(textA.get()));
    // The column both levels take from reaches both.
    base->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
    EXPECT_EQ(sizeAt(textA.get(), 6), 20.0);
    EXPECT_EQ(sizeAt(textA2.get(), 6), 20.0);
    EXPECT_EQ(sizeAt(boldWord(styleCascadingFrom(levelA.get()).get()).get(), 6), 20.0);
}


// Fields from elsewhere (a word processor's file) hold a few looks in
// hundreds of thousands of texts over the few base styles of a column: each
// look is worked out into a run style once per base, not once per text, and
// what was worked out follows every value the base takes.
TEST_F(VSStyledTextStorageTest, ForeignLooksAreWorkedOutOncePerBaseAndFollowIt)
{
    using namespace platform;
    Ref<VSStyle> column = style();
    column->setValueForAttribute(QStringLiteral("Courier"), VSFontFamilyNameStyleAttribute);
    column->setValueForAttribute(13.0, VSFontSizeStyleAttribute);
    Ref<VSStyle> cell = styleCascadingFrom(column.get());
    const AttributeDictionary plain{{FontFamilyAttributeName, QStringLiteral("Courier")}, {FontSizeAttributeName, 13.0}};
    const AttributeDictionary looks[] = {
        plain,
        plain.withValue(FontWeightAttributeName, 700),
        plain.withValue(FontItalicAttributeName, true),
        plain.withValue(ForegroundColorAttributeName, QColor(200, 0, 0)),
        plain.withValue(FontFamilyAttributeName, QStringLiteral("Times")),
        plain.withValue(FontSizeAttributeName, 18.0),
    };
    auto field = [](VSStyle *base, const AttributeDictionary &look) {
        MutableAttributedString s(AttributedString(QStringLiteral("plan "), AttributeDictionary{{FontFamilyAttributeName, QStringLiteral("Courier")}, {FontSizeAttributeName, 13.0}}));
        s.appendAttributedString(AttributedString(QStringLiteral("review"), look));
        return make<VSStyledTextStorage>(s, base, nullptr);
    };
    // What the look's run shows and holds, and the same worked out afresh from its own style.
    auto shown = [](VSStyledTextStorage *text) { return text->attributesAtIndex(7).without(VSStyleAttributeName); };
    auto holds = [](VSStyledTextStorage *text) {
        QStringList keys = text->styleAtIndex(7)->copyLocallyDefinedAttributeKeys();
        keys.sort();
        return keys;
    };

    std::vector<Ref<VSStyledTextStorage>> first;
    for (const AttributeDictionary &look : looks)
        first.push_back(field(cell.get(), look));
    EXPECT_TRUE(first[0]->hasOnlyPlainRuns());
    EXPECT_EQ(holds(first[1].get()), QStringList{VSFontWeightStyleAttribute->key()});
    EXPECT_EQ(holds(first[5].get()), QStringList{VSFontSizeStyleAttribute->key()});
    const quint64 made = VSStylesMadeCount();
    for (int row = 0; row < 50; ++row) {
        for (size_t i = 0; i < std::size(looks); ++i) {
            const Ref<VSStyledTextStorage> again = field(cell.get(), looks[i]);
            ASSERT_EQ(again->attributedString(), first[i]->attributedString()) << "look " << i;
            ASSERT_EQ(again->attributesAtIndex(7).identity(), first[i]->attributesAtIndex(7).identity());
        }
    }
    EXPECT_EQ(VSStylesMadeCount(), made) << "styles made for 300 fields of looks already met over their base";

    // The base's own values, then those it takes from its column, change what a look is worked out into.
    cell->setValueForAttribute(18.0, VSFontSizeStyleAttribute);
    EXPECT_TRUE(holds(field(cell.get(), looks[5]).get()).isEmpty());
    EXPECT_EQ(holds(field(cell.get(), looks[0]).get()), QStringList{VSFontSizeStyleAttribute->key()});
    EXPECT_EQ(field(cell.get(), looks[0])->attributeAtIndex(FontSizeAttributeName, 7).toDouble(), 13.0);
    cell->setValueForAttribute(QVariant(), VSFontSizeStyleAttribute);
    EXPECT_TRUE(field(cell.get(), looks[0])->hasOnlyPlainRuns());
    column->setValueForAttribute(QStringLiteral("Times"), VSFontFamilyNameStyleAttribute);
    const Ref<VSStyledTextStorage> times = field(cell.get(), looks[4]);
    EXPECT_FALSE(times->hasOnlyPlainRuns()) << "the first word is still Courier";
    EXPECT_TRUE(holds(times.get()).isEmpty());
    EXPECT_EQ(shown(times.get()).value(FontFamilyAttributeName).toString(), QStringLiteral("Times"));
    EXPECT_EQ(shown(field(cell.get(), looks[0]).get()).value(FontFamilyAttributeName).toString(),
              QStringLiteral("Courier"));
    // Another base of other values, and one made where a base went, work the looks out for themselves.
    Ref<VSStyle> other = style();
    other->setValueForAttribute(18.0, VSFontSizeStyleAttribute);
    other->setValueForAttribute(QStringLiteral("Times"), VSFontFamilyNameStyleAttribute);
    QStringList both{VSFontFamilyNameStyleAttribute->key(), VSFontSizeStyleAttribute->key()};
    both.sort();
    EXPECT_EQ(holds(field(other.get(), looks[0]).get()), both);
    EXPECT_EQ(holds(field(other.get(), looks[5]).get()), QStringList{VSFontFamilyNameStyleAttribute->key()});
    for (int round = 0; round < 20; ++round) {
        Ref<VSStyle> passing = style();
        passing->setValueForAttribute(round % 2 ? 13.0 : 18.0, VSFontSizeStyleAttribute);
        passing->setValueForAttribute(QStringLiteral("Courier"), VSFontFamilyNameStyleAttribute);
        EXPECT_EQ(field(passing.get(), looks[0])->hasOnlyPlainRuns(), round % 2 == 1) << "round " << round;
    }
}

} // namespace
