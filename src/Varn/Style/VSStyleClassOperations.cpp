// The operations that act on a set of styles at once (formatting commands).
#include "Varn/Style/VSStyle.h"

#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSAttributeMap.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleSet.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFont>

using platform::Ref;

namespace {
const VSStyleAttribute *mapped(const VSAttributeMap *map, const VSStyleAttribute *attribute)
{
    return VSAttributeMap::mapped(map, attribute);
}
} // namespace

// Stores a value only when it differs from what the style would show without one; otherwise the
// local value is removed, so the style goes on following the styles it inherits from. If 12 is
// inherited, setting 12 removes the local value and setting 14 stores it. The formatting commands
// below use this to avoid piling up redundant values.
void VSStyle::_setValueTidily(const QVariant &value, const VSStyleAttribute *attribute)
{
    const QVariant normalized = _normalizedOrRaise(attribute, value);
    // What the style takes without a local value: the first definer after it.
    const LookupOrder *order = _lookupOrder();
    QVariant underneath = attribute->defaultValue();
    // The style's own local value is left out of the search, since it is about to be replaced. If
    // no style in the order has a local value, the attribute's default stands.
    for (quint32 i = 0; i < order->count; ++i) {
        if (const QVariant *v = order->styles()[i]->_localValue(attribute->index())) {
            underneath = *v;
            break;
        }
    }
    if (normalized.isValid() && attribute->valuesEqual(normalized, underneath))
        setValueForAttribute(QVariant(), attribute);
    else
        setValueForAttribute(normalized, attribute);
}

const QString VSStylesPasteboardType = QStringLiteral("com.varngroup.VarnStyle.styles");

Ref<VSStyleSet> VSStyle::createStyleSet()
{
    return platform::make<VSStyleSet>();
}

QStringList VSStyle::readablePasteboardTypes()
{
    return {VSStylesPasteboardType};
}

QStringList VSStyle::writablePasteboardTypes()
{
    return {VSStylesPasteboardType};
}

// An invalid result can mean that the styles differ, that there are none, or that no attribute was
// given: 12, 12 and 14 give no common value. Effective values are compared, so a local 12 and an
// inherited 12 count as the same.
QVariant VSStyle::commonValueForAttributeStyles(const VSStyleAttribute *attribute, const StyleList &styles)
{
    if (!attribute || styles.isEmpty())
        return {};
    const QVariant first = styles.first()->valueForAttribute(attribute);
    for (qsizetype i = 1; i < styles.size(); ++i) {
        if (!attribute->valuesEqual(first, styles[i]->valueForAttribute(attribute)))
            return {};
    }
    return first;
}

void VSStyle::setValueForAttributeStyles(const QVariant &value, const VSStyleAttribute *attribute,
                                         const StyleList &styles)
{
    // Goes straight to setValueForAttribute() instead of _setValueTidily(), so a value equal to
    // the inherited one is not turned into a removal here.
    for (const Ref<VSStyle> &style : styles)
        style->setValueForAttribute(value, attribute);
}

void VSStyle::changeAlignmentValueAttributeMap(const StyleList &styles, int alignment,
                                               const VSAttributeMap *attributeMap)
{
    const VSStyleAttribute *attribute = mapped(attributeMap, VSParagraphAlignmentStyleAttribute);
    for (const Ref<VSStyle> &style : styles)
        style->_setValueTidily(alignment, attribute);
}

// Converts each style's own font and writes back just the traits that the converter altered. With
// styles of 12 and 18 points, a converter that only makes fonts bold changes the weight of both
// and leaves their sizes apart.
void VSStyle::changeFontAttributeMap(const StyleList &styles, const FontConverter &converter,
                                     const VSAttributeMap *attributeMap)
{
    if (!converter)
        return;
    // These come from the same map that fontWithAttributeMap() is given below, so that the traits
    // read and the attributes written belong together.
    const VSStyleAttribute *family = mapped(attributeMap, VSFontFamilyNameStyleAttribute);
    const VSStyleAttribute *size = mapped(attributeMap, VSFontSizeStyleAttribute);
    const VSStyleAttribute *weight = mapped(attributeMap, VSFontWeightStyleAttribute);
    const VSStyleAttribute *italic = mapped(attributeMap, VSFontItalicStyleAttribute);
    for (const Ref<VSStyle> &style : styles) {
        const QFont oldFont = style->fontWithAttributeMap(attributeMap);
        const QFont newFont = converter(oldFont);
        if (newFont.family() != oldFont.family() && !newFont.family().isEmpty())
            style->_setValueTidily(newFont.family(), family);
        // Qt reports a point size of -1 for a font sized in pixels, so a size that is not positive
        // is ignored and the style keeps its own.
        if (newFont.pointSizeF() != oldFont.pointSizeF() && newFont.pointSizeF() > 0)
            style->_setValueTidily(newFont.pointSizeF(), size);
        // The weight is converted from Qt's scale before it is stored.
        if (newFont.weight() != oldFont.weight())
            style->_setValueTidily(fontWeightForQtWeight(newFont.weight()), weight);
        if (newFont.italic() != oldFont.italic())
            style->_setValueTidily(newFont.italic(), italic);
    }
}

void VSStyle::changeColorValueAttributeMap(const StyleList &styles, const QVariant &color,
                                           const VSAttributeMap *attributeMap)
{
    const VSStyleAttribute *attribute = mapped(attributeMap, VSFontFillColorStyleAttribute);
    for (const Ref<VSStyle> &style : styles)
        style->_setValueTidily(color, attribute);
}

// Toggles by the first style and gives all of them the same result, so a mix of one underlined and
// one plain style ends up plain if the underlined one comes first, and underlined otherwise.
void VSStyle::underlineAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap)
{
    if (styles.isEmpty())
        return;
    const auto *attribute = static_cast<const VSEnumStyleAttribute *>(mapped(attributeMap, VSUnderlineStyleStyleAttribute));
    const bool underlined = attribute->enumValueForValue(styles.first()->valueForAttribute(attribute)) != 0;
    // Any non-zero value counts as underlined above, but switching on always writes the name for
    // 1, whatever kind of underline the styles had before.
    const QString value = attribute->nameForEnumValue(underlined ? 0 : 1);
    for (const Ref<VSStyle> &style : styles)
        style->_setValueTidily(value, attribute);
}

bool VSStyle::isStyleOutlinedAttributeMap(const VSStyle *style, const VSAttributeMap *attributeMap)
{
    if (!style)
        return false;
    // Only a positive width counts as outlined. A negative one, which chits draw as a filled
    // letter with an outline, does not.
    return style->valueForAttribute(mapped(attributeMap, VSFontStrokeWidthStyleAttribute)).toDouble() > 0;
}

void VSStyle::outlineAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap)
{
    if (styles.isEmpty())
        return;
    const VSStyleAttribute *width = mapped(attributeMap, VSFontStrokeWidthStyleAttribute);
    // The first style decides for all: a width of 3 there sets every style to 0, while 0 or -3
    // there sets every style to 3.
    const double newWidth = isStyleOutlinedAttributeMap(styles.first().get(), attributeMap) ? 0.0 : 3.0;
    for (const Ref<VSStyle> &style : styles)
        style->_setValueTidily(newWidth, width);
}

void VSStyle::toggleBaseWritingDirectionAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap)
{
    if (styles.isEmpty())
        return;
    const auto *attribute = static_cast<const VSEnumStyleAttribute *>(
        mapped(attributeMap, VSParagraphBaseWritingDirectionStyleAttribute));
    const int current = attribute->enumValueForValue(styles.first()->valueForAttribute(attribute));
    // Any direction other than right-to-left in the first style leads to right-to-left for all, so
    // the toggle moves between two values even if it starts from a third.
    const int next = current == platform::RightToLeftWritingDirection ? platform::LeftToRightWritingDirection
                                                                      : platform::RightToLeftWritingDirection;
    for (const Ref<VSStyle> &style : styles)
        style->_setValueTidily(next, attribute);
}

void VSStyle::changeRulerValueAttributeMap(const StyleList &styles, const platform::ParagraphStyle &paragraphStyle,
                                           const VSAttributeMap *attributeMap)
{
    for (const Ref<VSStyle> &style : styles)
        style->setParagraphStyleWithAttributeMap(paragraphStyle, attributeMap);
}

// Makes the named style the last of each style's inherited styles and removes the local values
// under the keys it defines, which would otherwise hide its values. Local values under other keys
// stay.
void VSStyle::applyNamedStyleToStyles(VSNamedStyle *namedStyle, const StyleList &styles)
{
    if (!namedStyle)
        return;
    const QStringList namedKeys = namedStyle->nonDefaultAttributeKeys();
    for (const Ref<VSStyle> &style : styles) {
        // A style must not inherit from itself, so the named style is passed over if it is in the
        // list.
        if (style.get() == namedStyle)
            continue;
        StyleList inherited = style->inheritedStyles();
        // Removing it before appending keeps it from being listed twice and moves it to the end
        // when applied again: A, N, B becomes A, B, N.
        inherited.removeAll(Ref<VSStyle>(namedStyle));
        inherited.append(Ref<VSStyle>(namedStyle));
        std::vector<ValueEdit> edits;
        for (const QString &key : namedKeys) {
            // A key that the style's registry does not know is skipped, as there is no attribute
            // to edit.
            if (const VSStyleAttribute *attribute = style->registry()->attributeWithKey(key))
                edits.push_back(ValueEdit{attribute, QVariant()});
        }
        // One change, so one undo step and one notice per style.
        style->_applyEdits(std::move(edits), &inherited);
    }
}
