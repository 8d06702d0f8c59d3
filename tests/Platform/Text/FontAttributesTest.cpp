/*
 * Converts a QFont into text attributes and back, then checks how missing and unusable attribute
 * values are handled.
 */
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FontAttributesTest, RoundTripAndFallbacks)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(15.5);
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    const AttributeDictionary base{{KernAttributeName, 1.0}};
    // The font's entries are added to the base dictionary, so the unrelated kerning must survive.
    const AttributeDictionary a = attributesWithFont(base, font);
    EXPECT_EQ(a.value(KernAttributeName).toDouble(), 1.0);
    EXPECT_EQ(a.value(FontFamilyAttributeName).toString(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(a.value(FontWeightAttributeName).toInt(), 700);
    // This font does not ask for fixed pitch, so the key is left out rather than stored as false.
    EXPECT_FALSE(a.contains(FontFixedPitchAttributeName));
    const QFont back = fontFromAttributes(a);
    EXPECT_EQ(back.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(back.pointSizeF(), 15.5);
    EXPECT_EQ(back.weight(), QFont::Bold);
    EXPECT_TRUE(back.italic());

    // Missing attributes come from the fallback; unusable ones are ignored or bounded.
    QFont fallback(QStringLiteral("DejaVu Sans"));
    fallback.setPointSizeF(9);
    const QFont partial = fontFromAttributes(AttributeDictionary{{FontItalicAttributeName, true}}, fallback);
    EXPECT_EQ(partial.pointSizeF(), 9);
    EXPECT_TRUE(partial.italic());
    // A negative size is ignored in favour of the fallback's 9, whereas an enormous one is cut to
    // 4096. With neither a size nor a fallback given, the result is 12 points.
    EXPECT_EQ(fontFromAttributes(AttributeDictionary{{FontSizeAttributeName, -3.0}}, fallback).pointSizeF(), 9);
    EXPECT_EQ(fontFromAttributes(AttributeDictionary{{FontSizeAttributeName, 1e12}}, fallback).pointSizeF(), 4096);
    EXPECT_EQ(fontFromAttributes(AttributeDictionary{}).pointSizeF(), 12);
}
