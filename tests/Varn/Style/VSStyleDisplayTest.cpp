/*
 * Checks what styles look like once they leave the style system: text attribute dictionaries,
 * fonts, paragraph styles and small preview images. Values are resolved through cascade and
 * inherited styles first and then translated to the platform's own scales and flags; two tests
 * also go the other way and build style values from platform ones. An optional attribute map can
 * send a read or write of one attribute to another. Text attributes are kept between asks, so a
 * good part of the checks change something a style depends on and ask again.
 */
#include "StyleTestSupport.h"

#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/Shadow.h"
#include "Varn/Style/VSAttributeMap.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/Style/VSVectorStyleAttribute.h"

#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class VSStyleDisplayTest : public ::testing::Test, public StyleFixture {};

TEST_F(VSStyleDisplayTest, TextAttributesFollowTheEffectiveValues)
{
    // Family and size come from the parent and the rest from the child, so the dictionary below
    // has to be built from effective values, not just local ones.
    auto parent = style();
    parent->setValueForAttribute(QStringLiteral("DejaVu Sans"), VSFontFamilyNameStyleAttribute);
    parent->setValueForAttribute(16, VSFontSizeStyleAttribute);
    auto s = styleCascadingFrom(parent.get());
    s->setValueForAttribute(9, VSFontWeightStyleAttribute);
    s->setValueForAttribute(QStringLiteral("double"), VSUnderlineStyleStyleAttribute);
    s->setValueForAttribute(QStringLiteral("by-word"), VSUnderlineAffinityStyleAttribute);
    // The vertical part changes sign on the way out: the vector (2, 2) becomes a shadow offset of
    // (2, -2). Reading the attributes back has to undo this, which the comparison at the end
    // covers.
    s->setValueForAttribute(QPointF(2, 2), VSShadowVectorStyleAttribute);
    s->setValueForAttribute(QStringLiteral("center"), VSParagraphAlignmentStyleAttribute);

    const platform::AttributeDictionary attributes = s->createTextAttributesWithAttributeMap(nullptr);
    EXPECT_EQ(attributes.value(platform::FontFamilyAttributeName).toString(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(attributes.value(platform::FontSizeAttributeName).toDouble(), 16.0);
    // Weight 9 on the style's scale becomes 700, the value of QFont::Bold.
    EXPECT_EQ(attributes.value(platform::FontWeightAttributeName).toInt(), 700);
    EXPECT_FALSE(attributes.contains(platform::FontItalicAttributeName));
    EXPECT_FALSE(attributes.contains(platform::BackgroundColorAttributeName)) << "clear background is no background";
    // Two style attributes, line kind and affinity, share one platform integer as combined bits.
    // The way back must split them again.
    EXPECT_EQ(attributes.value(platform::UnderlineStyleAttributeName).toInt(),
              platform::UnderlineStyleDouble | platform::UnderlineByWord);
    EXPECT_EQ(attributes.value(platform::ShadowAttributeName).value<platform::Shadow>().shadowOffset(), QSizeF(2, -2));
    EXPECT_EQ(attributes.paragraphStyle().alignment(), platform::CenterTextAlignment);

    const QFont font = s->fontWithAttributeMap(nullptr);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_EQ(font.pointSizeF(), 16.0);
    EXPECT_GT(s->textHeightIgnoringLineSpacing(), 16.0);
    // Set after the dictionary was made, so the line spacing plays no part in the round trip
    // below; it adds exactly its 4 to the height.
    s->setValueForAttribute(4, VSParagraphLineSpacingStyleAttribute);
    EXPECT_DOUBLE_EQ(s->textHeight(), s->textHeightIgnoringLineSpacing() + 4);

    // Back again: a style from the attributes holds the same effective values.
    Ref<VSStyle> back = VSStyle::createStyleFromTextAttributesContextAttributeMap(attributes, context.get(), nullptr);
    // Effective values are compared because the rebuilt style has no parent: size 16 was the
    // parent's before. The casts give the list one element type, as the attributes are of
    // different classes.
    for (const VSStyleAttribute *attribute :
         {static_cast<VSStyleAttribute *>(VSFontSizeStyleAttribute), static_cast<VSStyleAttribute *>(VSFontWeightStyleAttribute),
          static_cast<VSStyleAttribute *>(VSUnderlineStyleStyleAttribute), static_cast<VSStyleAttribute *>(VSUnderlineAffinityStyleAttribute),
          static_cast<VSStyleAttribute *>(VSShadowVectorStyleAttribute), static_cast<VSStyleAttribute *>(VSParagraphAlignmentStyleAttribute)})
        EXPECT_TRUE(attribute->valuesEqual(back->valueForAttribute(attribute), s->valueForAttribute(attribute)))
            << attribute->key().toStdString();
}

TEST_F(VSStyleDisplayTest, ParagraphStyleRoundTripSetsOnlyDifferences)
{
    auto s = style();
    platform::ParagraphStyle p = s->createParagraphStyleWithAttributeMap(nullptr);
    EXPECT_EQ(p, platform::ParagraphStyle::defaultParagraphStyle());
    // Two properties leave the defaults, and just those two may become local keys. Storing the
    // whole paragraph style would pin the remaining defaults as overrides and hide later changes
    // from a parent.
    p.setHeadIndent(36);
    p.setTabStops({platform::TextTab(platform::RightTabStopType, 100)});
    s->setParagraphStyleWithAttributeMap(p, nullptr);
    EXPECT_EQ(s->copyLocallyDefinedAttributeKeys(),
              (QStringList{QStringLiteral("head-indent"), QStringLiteral("tab-stops")}));
    EXPECT_EQ(s->createParagraphStyleWithAttributeMap(nullptr), p);
}

// The attributes made for a style are kept between asks; every change that
// could give other ones is seen at the next ask.
TEST_F(VSStyleDisplayTest, TextAttributesAskedAgainSeeEveryChange)
{
    // Builds or fetches the whole dictionary at each call, so a stale kept copy would show up as
    // an old size.
    const auto size = [](const VSStyle *s, const VSAttributeMap *map = nullptr) {
        return s->createTextAttributesWithAttributeMap(map).value(platform::FontSizeAttributeName).toDouble();
    };
    auto grandparent = style();
    grandparent->setValueForAttribute(10, VSFontSizeStyleAttribute);
    auto parent = styleCascadingFrom(grandparent.get());
    auto s = styleCascadingFrom(parent.get());
    // This first ask matters: it gives the style something to keep, which the change two levels up
    // must then make out of date.
    EXPECT_EQ(size(s.get()), 10.0);
    grandparent->setValueForAttribute(11, VSFontSizeStyleAttribute); // a value further up
    EXPECT_EQ(size(s.get()), 11.0);
    parent->setValueForAttribute(12, VSFontSizeStyleAttribute); // a style that held nothing before
    EXPECT_EQ(size(s.get()), 12.0);
    // Removing the nearer value uncovers the grandparent's 11 again.
    parent->removeValuesForKeys({QStringLiteral("font-size")});
    EXPECT_EQ(size(s.get()), 11.0);
    auto other = style();
    other->setValueForAttribute(13, VSFontSizeStyleAttribute);
    s->setCascadeStyle(other.get()); // another cascade
    EXPECT_EQ(size(s.get()), 13.0);
    auto inherited = style();
    inherited->setValueForAttribute(14, VSFontSizeStyleAttribute);
    // The inherited style's 14 wins over the 13 that still comes from the cascade.
    s->setInheritedStyles({inherited});
    EXPECT_EQ(size(s.get()), 14.0);
    // A map sending the size to another attribute of its kind.
    auto map = platform::make<VSAttributeMap>();
    // A map with no entries changes nothing. Asking with it before adding an entry also checks
    // that a later change to the same map is noticed.
    EXPECT_EQ(size(s.get(), map.get()), 14.0);
    s->setValueForAttribute(15, VSBaselineOffsetStyleAttribute);
    // The first argument is the attribute used, the second the one asked for: a request for font
    // size now reads the baseline offset, 15.
    map->setAttributeForAttribute(VSBaselineOffsetStyleAttribute, VSFontSizeStyleAttribute);
    EXPECT_EQ(size(s.get(), map.get()), 15.0);
    // Asking without the map must still give 14, so an answer made for a map can't stand in for
    // the plain one.
    EXPECT_EQ(size(s.get()), 14.0);
}

TEST_F(VSStyleDisplayTest, AttributeMapRedirectsReadsAndWrites)
{
    auto map = platform::make<VSAttributeMap>();
    map->setAttributeForAttribute(VSBackgroundColorStyleAttribute, VSFontFillColorStyleAttribute);
    auto s = style();
    // The operation aims at the fill colour, but the map makes it land on the background colour
    // and leaves the fill colour undefined locally. Reading with the same map then reports that
    // red as the foreground.
    VSStyle::changeColorValueAttributeMap({s}, QColor(Qt::red), map.get());
    EXPECT_EQ(s->valueForAttribute(VSBackgroundColorStyleAttribute).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(s->definesAttributeLocally(VSFontFillColorStyleAttribute));
    EXPECT_EQ(s->createTextAttributesWithAttributeMap(map.get()).value(platform::ForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::red));
}

} // namespace

namespace {

TEST_F(VSStyleDisplayTest, ChitShowsBackgroundAndSample)
{
    auto s = style();
    s->setValueForAttribute(QColor(Qt::yellow), VSBackgroundColorStyleAttribute);
    s->setValueForAttribute(QColor(Qt::blue), VSFontFillColorStyleAttribute);
    const QImage chit = s->chitWithSize(VSStyle::bestMultipleChitSize());
    ASSERT_EQ(chit.size(), VSStyle::bestMultipleChitSize());
    // The pixel is taken near the corner, away from the letter, so it shows plain background.
    EXPECT_EQ(QColor(chit.pixel(2, 2)), QColor(Qt::yellow)) << "corner shows the background";
    // Yellow is (255, 255, 0) and the text blue (0, 0, 255). Asking for blue above 200 and red
    // below 100 rejects the background and evenly blended edge pixels of about (127, 127, 127), so
    // a match needs nearly pure text colour.
    bool sawSample = false;
    for (int y = 0; y < chit.height(); ++y)
        for (int x = 0; x < chit.width(); ++x)
            sawSample |= QColor(chit.pixel(x, y)).blue() > 200 && QColor(chit.pixel(x, y)).red() < 100;
    EXPECT_TRUE(sawSample) << "the letter is drawn in the text colour";
    // Zero and negative sides are raised to 1, so the result is still a real image.
    EXPECT_EQ(s->chitWithSize(QSize(0, -3)).size(), QSize(1, 1)) << "degenerate sizes are bounded";
}

} // namespace
