/*
 * Copies text colour, font, heading and sorting settings between style attributes and property
 * list dictionaries, in both directions. Colours and fonts pass through the parsers and writers of
 * CV2Styles, while heading and sorting values are converted here with plain QVariant conversions,
 * so they must already have the right types. Functions that touch heading or sorting attributes
 * first call CVItemStyleAttributes::registerStyleAttributes(). The two fill functions accept a
 * null style and keep its change notifications off while they work; the other functions need a
 * real style.
 */
#include "Compatibility/CV2StyleConversion.h"

#include "Compatibility/CV2Styles.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

using platform::PropertyListDictionary;

namespace {
const QString TextColorKey = QStringLiteral("TextColor");
const QString TextFontKey = QStringLiteral("TextFont");
const QString HeadingKey = QStringLiteral("Heading");
const QString SortingKey = QStringLiteral("ShouldAllowSorting");

// Keeps notifications off for the length of a scope, so they come back on at every way out of it.
// It holds a plain pointer, so the style must not be null and must outlive the object.
class NotificationsOff {
public:
    explicit NotificationsOff(VSStyle *style) : m_style(style) { m_style->disableChangeNotifications(); }
    ~NotificationsOff() { m_style->enableChangeNotifications(); }

private:
    VSStyle *m_style;
};

// A style without a valid colour answers the default, so when levels are compared it counts as
// equal to one that holds that default explicitly.
QColor fillColor(const VSStyle *style)
{
    const QColor color = style->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>();
    return color.isValid() ? color : cv2_defaultTextColor();
}

CV2Font font(const VSStyle *style)
{
    return CV2Font{style->valueForAttribute(VSFontFamilyNameStyleAttribute).toString(),
                   style->valueForAttribute(VSFontSizeStyleAttribute).toDouble()};
}

void fillColorAndFont(VSStyle *style, const PropertyListDictionary &plist)
{
    // An absent key leaves the attribute as it is. Without this test the missing value would go to
    // the parser and be logged as a skipped one.
    if (plist.contains(TextColorKey)) {
        if (auto color = cv2_colorFromPropertyListRepresentation(plist.value(TextColorKey), TextColorKey))
            style->setValueForAttribute(*color, VSFontFillColorStyleAttribute);
    }
    if (plist.contains(TextFontKey)) {
        // A font that cannot be made leaves the style's font alone.
        if (auto font = cv2_fontFromPropertyListRepresentation(plist.value(TextFontKey), TextFontKey)) {
            // The parser answers family and size together or not at all, so a style never gets one
            // without the other.
            style->setValueForAttribute(font->family, VSFontFamilyNameStyleAttribute);
            style->setValueForAttribute(font->size, VSFontSizeStyleAttribute);
        }
    }
}
} // namespace

void CV2_FillStyleFromPropertyList(VSStyle *style, const PropertyListDictionary &propertyList)
{
    // Must come before NotificationsOff, whose constructor already calls the style.
    if (!style)
        return;
    NotificationsOff off(style);
    fillColorAndFont(style, propertyList);
}

PropertyListDictionary CV2_PropertyListFromStyle(const VSStyle *style)
{
    return PropertyListDictionary{{TextColorKey, cv2_propertyListRepresentationOfColor(fillColor(style))},
                                  {TextFontKey, cv2_propertyListRepresentationOfFont(font(style))}};
}

// Overwrites all four heading attributes, whatever the dictionary holds. For example, {"prefix":
// "("} sets the prefix to "(", empties the suffix, turns lower case off and puts the type back to
// its default. It does not hold back notifications itself; CV2_FillLevelStyleFromPropertyList does
// that around its call.
void CV2_AddHeadingStylesFromPropertyList(VSStyle *style, const PropertyListDictionary &heading)
{
    CVItemStyleAttributes::registerStyleAttributes();
    style->setValueForAttribute(heading.value(QStringLiteral("prefix"), QString()).toString(), CVHeadingPrefixStyleAttribute);
    style->setValueForAttribute(heading.value(QStringLiteral("postfix"), QString()).toString(), CVHeadingSuffixStyleAttribute);
    style->setValueForAttribute(heading.value(QStringLiteral("lowercase"), false).toBool(), CVHeadingLowerCaseStyleAttribute);
    if (heading.contains(QStringLiteral("type")))
        style->setValueForAttribute(heading.value(QStringLiteral("type")).toString(), CVHeadingTypeStyleAttribute);
    else
        style->setValueForAttribute(CVHeadingTypeStyleAttribute->defaultValue(), CVHeadingTypeStyleAttribute);
}

// The type is written even when it is the default. An empty prefix or postfix and a false
// "lowercase" are left out, because CV2_AddHeadingStylesFromPropertyList restores exactly those
// values for missing keys.
PropertyListDictionary CV2_PropertyListForHeadingStyles(const VSStyle *style)
{
    CVItemStyleAttributes::registerStyleAttributes();
    PropertyListDictionary heading;
    heading.insert(QStringLiteral("type"), style->valueForAttribute(CVHeadingTypeStyleAttribute).toString());
    const QString prefix = style->valueForAttribute(CVHeadingPrefixStyleAttribute).toString();
    const QString postfix = style->valueForAttribute(CVHeadingSuffixStyleAttribute).toString();
    if (!prefix.isEmpty())
        heading.insert(QStringLiteral("prefix"), prefix);
    if (!postfix.isEmpty())
        heading.insert(QStringLiteral("postfix"), postfix);
    if (style->valueForAttribute(CVHeadingLowerCaseStyleAttribute).toBool())
        heading.insert(QStringLiteral("lowercase"), true);
    return heading;
}

void CV2_FillLevelStyleFromPropertyList(VSStyle *style, const PropertyListDictionary &propertyList)
{
    if (!style)
        return;
    CVItemStyleAttributes::registerStyleAttributes();
    NotificationsOff off(style);
    fillColorAndFont(style, propertyList);
    // Without "Heading" the heading attributes stay untouched, whereas a "Heading" that lacks some
    // keys resets the attributes for those keys.
    if (propertyList.contains(HeadingKey))
        CV2_AddHeadingStylesFromPropertyList(style, PropertyListDictionary::fromVariant(propertyList.value(HeadingKey)));
    if (propertyList.contains(SortingKey))
        style->setValueForAttribute(propertyList.value(SortingKey).toBool(), CVAllowChildSortingStyleAttribute);
}

PropertyListDictionary CV2_PropertyListFromLevelStyleWithPreviousStyle(const VSStyle *style, const VSStyle *previous)
{
    CVItemStyleAttributes::registerStyleAttributes();
    PropertyListDictionary plist;
    const QColor color = fillColor(style);
    const CV2Font ownFont = font(style);
    // A key left out means "as in the previous level". If both levels are black and only the font
    // size goes from 12 to 14, "TextFont" is written, with family and size, and "TextColor" is
    // not.
    if (!previous || fillColor(previous) != color)
        plist.insert(TextColorKey, cv2_propertyListRepresentationOfColor(color));
    if (!previous || font(previous) != ownFont)
        plist.insert(TextFontKey, cv2_propertyListRepresentationOfFont(ownFont));
    // Heading and sorting are written for every level, even when the previous level has the same
    // settings.
    plist.insert(HeadingKey, CV2_PropertyListForHeadingStyles(style).toVariant());
    plist.insert(SortingKey, style->valueForAttribute(CVAllowChildSortingStyleAttribute).toBool());
    return plist;
}
