/*
 * Checks that colours, styles and styled text come back unchanged after being written as XML or
 * placed on a pasteboard. The colour and style tests serialise a document to bytes and parse those
 * bytes again, so the comparison is with what was really written. The pasteboard tests read into a
 * second style context with its own named style list, so a named style has to travel with the data
 * and be merged there. Input that cannot be read must give an empty result, with a reason in the
 * case of colours.
 */
#include "Varn/Style/VSColorXML.h"

#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/TextTab.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "StyleTestSupport.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

using platform::Range;
using platform::Ref;

namespace {

// The null argument means no whitespace behaviour. That is enough for the colour tests, whose data
// sits in attributes and not in text.
Ref<VFXMLDocument> newDocument()
{
    return platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), nullptr,
                                         VFXMLDocument::UTF8StringEncoding);
}

TEST(VSColorXML, ColoursRoundTripInTheirSpace)
{
    // The cases cover opaque RGB, RGB with alpha, CMYK, an invalid colour and fractions that do
    // not fall on 8-bit steps.
    const QColor cases[] = {
        QColor(255, 0, 0), QColor(12, 34, 56, 78), QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f), QColor(),
        QColor::fromRgbF(0.3333f, 0.5f, 0.9999f),
    };
    for (const QColor &color : cases) {
        SCOPED_TRACE(color.name(QColor::HexArgb).toStdString());
        Ref<VFXMLDocument> document = newDocument();
        VSColorXML::appendXML(document.get(), color);
        Ref<VFXMLDocument> read = platform::make<VFXMLDocument>(document->xmlData(), nullptr);
        const auto back = VSColorXML::colorFromElement(read->rootElement()->firstChildNamed(QStringLiteral("color")));
        // The invalid colour must also be read as a result: the optional is set and holds a colour
        // that is not valid. An empty optional means that the element could not be read.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->isValid(), color.isValid());
        if (color.isValid()) {
            EXPECT_EQ(back->spec(), color.spec());
            // Comparing 16 bits for each channel catches a loss of precision that 8 bits would
            // hide. For example, 0.5 is held as 32768, while a trip through 8 bits would give 128
            // * 257 = 32896.
            EXPECT_EQ(back->rgba64(), color.rgba64());
        }
    }
}

TEST(VSColorXML, AdditionalSpaceAndBrokenElements)
{
    Ref<VFXMLDocument> document = newDocument();
    // The user object on the document asks for a further attribute named "hex" beside the
    // components.
    document->setUserObjectForKey(QStringLiteral("hex"), VAColorXMLAdditionalColorSpace);
    VSColorXML::appendXML(document.get(), QColor(255, 128, 0));
    // The green value 128 is written as 128 / 255 = 0.5019608 and again as 80 in the hex form. No
    // space attribute is expected for an RGB colour.
    EXPECT_TRUE(document->xmlData().contains("<color r=\"1\" g=\"0.5019608\" b=\"0\" hex=\"#ff8000\"/>"))
        << document->xmlData().toStdString();

    struct Case {
        const char *xml;
        const char *reason;
    };
    // Each element fails in its own way: a component left out, one that is not a number, a space
    // that is not known, and a wrong element name. The "lab" element has no components either, yet
    // the reason must name the space.
    const Case cases[] = {
        {"<color g=\"1\" b=\"1\"/>", "misses its component \"r\""},
        {"<color r=\"x\" g=\"1\" b=\"1\"/>", "not a number"},
        {"<color space=\"lab\"/>", "Unknown colour space"},
        {"<colour r=\"1\" g=\"1\" b=\"1\"/>", "colour element is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        // The colour is the root element here, not a child of "doc" as in the round trip.
        Ref<VFXMLDocument> read = platform::make<VFXMLDocument>(QByteArray(c.xml), nullptr);
        QString reason;
        EXPECT_FALSE(VSColorXML::colorFromElement(read->rootElement(), &reason));
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
    }
}

class VSStyleXMLPasteboardTest : public ::testing::Test, public StyleFixture {
protected:
    VSStyleXMLPasteboardTest() { undoManager->setGroupsByEvent(false); }
    // Each test has a fixture of its own and so a pasteboard of its own, which keeps the tests off
    // the general clipboard and apart from each other.
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
};

// Every kind of value survives a style's XML.
TEST_F(VSStyleXMLPasteboardTest, EveryKindOfValueRoundTrips)
{
    Ref<VSStyle> source = style();
    source->setValueForAttribute(13.5, VSFontSizeStyleAttribute);
    source->setValueForAttribute(true, VSFontItalicStyleAttribute);
    source->setValueForAttribute(QColor(1, 2, 3), VSFontFillColorStyleAttribute);
    // A QVariant that holds an invalid QColor is itself valid, so this sets a value, whereas an
    // empty QVariant would remove one.
    source->setValueForAttribute(QColor(), VSShadowColorStyleAttribute);
    // The spaces at both ends would be lost if the reader or writer trimmed text.
    source->setValueForAttribute(QStringLiteral(" Deja Vu "), VSFontFamilyNameStyleAttribute);
    source->setValueForAttribute(QStringLiteral("center"), VSParagraphAlignmentStyleAttribute);
    source->setValueForAttribute(QPointF(2, -3.5), VSShadowVectorStyleAttribute);
    source->setValueForAttribute(
        QVariant::fromValue(QList<platform::TextTab>{platform::TextTab(platform::LeftTabStopType, 28),
                                                     platform::TextTab(platform::DecimalTabStopType, 90.5)}),
        VSParagraphTabStopsStyleAttribute);
    // One behaviour object serves both the writing and the reading document, so both sides treat
    // whitespace alike. The text storage adds its rules before either document is made.
    auto behavior = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    VSStyledTextStorage::addXMLWhitespaceBehaviors(behavior.get());
    Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), behavior.get(),
                                                                VFXMLDocument::UTF8StringEncoding);
    source->appendXML(document.get());
    Ref<VFXMLDocument> read = platform::make<VFXMLDocument>(document->xmlData(), behavior.get());
    VFXMLCursor cursor(read.get());
    // The cursor has to stand on the style element before loadXML() is called with it.
    ASSERT_TRUE(cursor.openNextChildElementNamed(VSStyle::XMLElementName));
    Ref<VSStyle> back = style();
    back->loadXML(&cursor);
    // Comparing the key sets catches extra values as well as lost ones. The loop below walks only
    // the source's attributes and would miss an extra one.
    EXPECT_EQ(back->copyLocallyDefinedAttributeKeys(), source->copyLocallyDefinedAttributeKeys());
    for (VSStyleAttribute *attribute : source->locallyDefinedAttributes()) {
        SCOPED_TRACE(attribute->key().toStdString());
        EXPECT_TRUE(attribute->valuesEqual(back->localValueForAttribute(attribute), source->localValueForAttribute(attribute)));
    }
}

TEST_F(VSStyleXMLPasteboardTest, StylesOnThePasteboardFlattenedOrWithTheirNamedStyles)
{
    Ref<VSStyle> pattern = style();
    pattern->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
    // Only a raw pointer is kept from the returned reference, so the style relies on the named
    // style list to stay alive.
    VSNamedStyle *heading = context->namedStyleList()
                                ->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Heading"), pattern.get(),
                                                                                 QStringLiteral("s1"), true, -1)
                                .get();
    Ref<VSStyle> base = style();
    base->setValueForAttribute(20.0, VSFontSizeStyleAttribute);
    // The copied style gets its three values by three routes: size 20 through the cascade from
    // base, weight 9 by inheritance from "Heading", and italic as its own local value.
    Ref<VSStyle> copied = styleCascadingFrom(base.get());
    copied->setInheritedStyles({Ref<VSStyle>(heading)});
    copied->setValueForAttribute(true, VSFontItalicStyleAttribute);

    Ref<VSStyleContext> other = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    // Flattened: every effective value, no named style.
    VSStyle::writeStylesToPasteboardFlatten({copied}, pasteboard.get(), true);
    // Size and weight were not local to the copied style, so finding them as local values here
    // shows that flattening resolved both the cascade and the inheritance.
    auto flat = VSStyle::readStylesFromPasteboardContext(pasteboard.get(), other.get());
    ASSERT_EQ(flat.size(), 1);
    EXPECT_TRUE(flat[0]->inheritedStyles().isEmpty());
    EXPECT_EQ(flat[0]->localValueForAttribute(VSFontSizeStyleAttribute).toDouble(), 20.0);
    EXPECT_EQ(flat[0]->localValueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);
    // The list of the other context must still be empty, so that "Heading" found there further
    // down can only come from the second write.
    EXPECT_EQ(other->namedStyleList()->count(), 0);

    // As they are: the named style comes along and is merged into the other context.
    VSStyle::writeStylesToPasteboardFlatten({copied}, pasteboard.get(), false);
    auto kept = VSStyle::readStylesFromPasteboardContext(pasteboard.get(), other.get());
    ASSERT_EQ(kept.size(), 1);
    VSNamedStyle *merged = other->namedStyleList()->namedStyleWithName(QStringLiteral("Heading"));
    ASSERT_TRUE(merged);
    // The style read back must inherit from the other context's own "Heading", not from the one in
    // the source context.
    EXPECT_EQ(kept[0]->inheritedStyles(), VSStyle::StyleList{Ref<VSStyle>(merged)});
    // The size came only through the cascade, so it does not travel when the style is written
    // without flattening.
    EXPECT_FALSE(kept[0]->definesAttributeLocally(VSFontSizeStyleAttribute));
    other->invalidate();

    // Data that does not read gives no styles.
    pasteboard->declareTypesOwner({VSStylesPasteboardType}, nullptr);
    // This is well-formed XML, so it is the reading of the styles that has to fail, on a value
    // with no attributes. The caller gets an empty list, not an exception.
    pasteboard->setDataForType("<styles><style><value>1</value></style></styles>", VSStylesPasteboardType);
    EXPECT_TRUE(VSStyle::readStylesFromPasteboardContext(pasteboard.get(), context.get()).isEmpty());
}

TEST_F(VSStyleXMLPasteboardTest, StyledTextOnThePasteboard)
{
    Ref<VSStyle> pattern = style();
    pattern->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
    VSNamedStyle *heading = context->namedStyleList()
                                ->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Heading"), pattern.get(),
                                                                                 QStringLiteral("s1"), true, -1)
                                .get();
    // The leading space, the double space and the line break are the characters that XML
    // whitespace handling could drop or merge.
    auto text = platform::make<VSStyledTextStorage>(QStringLiteral(" two  words\n"), style().get(), nullptr);
    Ref<VSStyle> run = style();
    run->setInheritedStyles({Ref<VSStyle>(heading)});
    // The range covers the first four characters, " two", so index 1 checked below lies inside
    // this run. The run has no local values and gets its weight from "Heading" alone.
    text->setStyleRange(run.get(), Range(0, 4));
    text->writeToPasteboard(pasteboard.get(), nullptr);
    // The plain string is offered beside the styled form, for readers that know only text.
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType), QStringLiteral(" two  words\n"));

    Ref<VSStyleContext> other = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    // The base style belongs to the other context, and it is what ties the text read below to that
    // context.
    Ref<VSStyle> otherBase = platform::make<VSStyle>(other.get());
    auto back = VSStyledTextStorage::createFromPasteboard(pasteboard.get(), otherBase.get(), nullptr, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), text->string());
    VSNamedStyle *merged = other->namedStyleList()->namedStyleWithName(QStringLiteral("Heading"));
    ASSERT_TRUE(merged);
    EXPECT_EQ(back->styleAtIndex(1)->inheritedStyles(), VSStyle::StyleList{Ref<VSStyle>(merged)});
    EXPECT_EQ(back->styleAtIndex(1)->valueForAttribute(VSFontWeightStyleAttribute).toDouble(), 9.0);

    // Plain text alone reads too.
    auto plain = platform::Pasteboard::pasteboardWithUniqueName();
    // Only the string type is declared, on a fresh pasteboard, so no styled data is there to read
    // and the text must come from the plain string.
    plain->declareTypesOwner({platform::StringPboardType}, nullptr);
    plain->setStringForType(QStringLiteral("just text"), platform::StringPboardType);
    auto fromPlain = VSStyledTextStorage::createFromPasteboard(plain.get(), otherBase.get(), nullptr, nullptr);
    ASSERT_TRUE(fromPlain);
    EXPECT_EQ(fromPlain->string(), QStringLiteral("just text"));
    other->invalidate();
}

} // namespace
