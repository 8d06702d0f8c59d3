/*
 * Converts between a QFont and the separate font attributes of a text run. Reading starts from a
 * fallback font and overrides just what the attributes state, while writing merges the font's
 * values into an existing dictionary. Damaged sizes and weights are clamped on the way to the
 * QFont.
 */
#include "Platform/Text/FontAttributes.h"

#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributeNames.h"

#include <QGuiApplication>

#include <algorithm>

namespace platform {

namespace {

// Sizes from files are bounded so that a damaged value cannot ask the font
// engine for a glyph the size of a house.
constexpr double MinimumFontSize = 0.5;
// A size of 10000 becomes 4096 and one of 0.1 becomes 0.5, while zero or a negative size is
// ignored and leaves the fallback's size.
constexpr double MaximumFontSize = 4096;

} // namespace

QFont defaultTextFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(12);
    return font;
}

QFont fontFromAttributes(const AttributeDictionary &attributes, const QFont &fallback)
{
    QFont font = fallback;
    const QVariant family = attributes.value(FontFamilyAttributeName);
    if (family.typeId() == QMetaType::QString && !family.toString().isEmpty())
        font.setFamilies({family.toString()});
    bool ok = false;
    const double size = attributes.value(FontSizeAttributeName).toDouble(&ok);
    if (ok && size > 0)
        font.setPointSizeF(std::clamp(size, MinimumFontSize, MaximumFontSize));
    const int weight = attributes.value(FontWeightAttributeName).toInt(&ok);
    // QFont weights run from 1 to 1000 in Qt 6, so the number is clamped before the cast.
    if (ok)
        font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    const QVariant italic = attributes.value(FontItalicAttributeName);
    if (italic.isValid())
        font.setItalic(italic.toBool());
    const QVariant fixedPitch = attributes.value(FontFixedPitchAttributeName);
    if (fixedPitch.isValid())
        font.setFixedPitch(fixedPitch.toBool());
    return font;
}

AttributeDictionary attributesWithFont(const AttributeDictionary &attributes, const QFont &font)
{
    // pointSizeF() is -1 for a font sized in pixels, so 12 is stored instead. A proportional font
    // passes an invalid QVariant, which fontFromAttributes reads as not set.
    return attributes
        .mergedWith(AttributeDictionary{
            {FontFamilyAttributeName, font.family()},
            {FontSizeAttributeName, font.pointSizeF() > 0 ? font.pointSizeF() : 12.0},
            {FontWeightAttributeName, int(font.weight())},
            {FontItalicAttributeName, font.italic()},
        })
        .withValue(FontFixedPitchAttributeName, font.fixedPitch() ? QVariant(true) : QVariant());
}

} // namespace platform
