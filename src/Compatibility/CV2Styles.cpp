/*
 * Turns colours and fonts into property list values and back, and filters whole style dictionaries
 * with the same parsers. A value that does not fit is refused and logged rather than corrected, so
 * a bad entry costs only itself. cv2_sanitizedStylePropertyList writes accepted colours and fonts
 * out again in the form the writers here produce, which lets later readers rely on one layout and
 * on real numbers instead of text.
 */
#include "Compatibility/CV2Styles.h"

#include "Compatibility/CV2PropertyListAccess.h"
#include "Varn/Style/VSFontFamilyStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

using platform::PropertyListDictionary;

namespace {
// Answers nothing both for a missing component and for one outside the range, so callers that
// treat these differently must test for the key first. The bounds are inclusive: 0 and 1 pass,
// while 1.2 is refused, not clamped.
std::optional<double> component(const PropertyListDictionary &dict, const char *name, const QString &key)
{
    const QString componentKey = QString::fromLatin1(name);
    if (!dict.contains(componentKey))
        return std::nullopt;
    const std::optional<double> value = cv2::realValue(dict.value(componentKey), key + u'.' + componentKey);
    if (!value || *value < 0 || *value > 1)
        return std::nullopt;
    return value;
}
} // namespace

QVariant cv2_propertyListRepresentationOfColor(const QColor &color)
{
    // Converting first makes the component reads below valid for colours held in another model,
    // such as HSV. Greys are written as three equal components too, so "w" is only ever read, not
    // written.
    const QColor rgb = color.toRgb();
    return PropertyListDictionary{{QStringLiteral("space"), QStringLiteral("calibrated")},
                                  {QStringLiteral("r"), double(rgb.redF())},
                                  {QStringLiteral("g"), double(rgb.greenF())},
                                  {QStringLiteral("b"), double(rgb.blueF())},
                                  {QStringLiteral("a"), double(rgb.alphaF())}}
        .toVariant();
}

std::optional<QColor> cv2_colorFromPropertyListRepresentation(const QVariant &propertyList, const QString &key)
{
    const auto dict = cv2::dictionaryValue(propertyList, key);
    if (!dict)
        return std::nullopt;
    // The space is checked but not used further: both names, or none, lead to the same RGB colour.
    if (dict->contains(QStringLiteral("space"))) {
        const auto space = cv2::stringValue(dict->value(QStringLiteral("space")), key + QLatin1String(".space"));
        if (!space || (*space != QLatin1String("calibrated") && *space != QLatin1String("device"))) {
            cv2::logSkipped(key, QStringLiteral("unknown colour space"));
            return std::nullopt;
        }
    }
    // A missing alpha means opaque, but a bad one refuses the whole colour. The -1 lies outside
    // the valid range and marks that case: "a" of 0.5 gives 0.5, no "a" gives 1.0, and "a" of 2
    // gives -1 and is refused below.
    const double alpha = dict->contains(QStringLiteral("a")) ? component(*dict, "a", key).value_or(-1) : 1.0;
    if (alpha < 0) {
        cv2::logSkipped(key, QStringLiteral("bad alpha"));
        return std::nullopt;
    }
    // The grey level wins when a dictionary has both "w" and RGB components; the latter are then
    // not looked at.
    if (dict->contains(QStringLiteral("w"))) {
        const auto white = component(*dict, "w", key);
        if (!white) {
            cv2::logSkipped(key, QStringLiteral("bad grey level"));
            return std::nullopt;
        }
        return QColor::fromRgbF(float(*white), float(*white), float(*white), float(alpha));
    }
    const auto r = component(*dict, "r", key), g = component(*dict, "g", key), b = component(*dict, "b", key);
    // All three components are required; a missing one is not taken as 0.
    if (!r || !g || !b) {
        cv2::logSkipped(key, QStringLiteral("missing or bad colour components"));
        return std::nullopt;
    }
    return QColor::fromRgbF(float(*r), float(*g), float(*b), float(alpha));
}

QVariant cv2_propertyListRepresentationOfFont(const CV2Font &font)
{
    return PropertyListDictionary{{QStringLiteral("name"), font.family}, {QStringLiteral("size"), font.size}}.toVariant();
}

std::optional<CV2Font> cv2_fontFromPropertyListRepresentation(const QVariant &propertyList, const QString &key)
{
    const auto dict = cv2::dictionaryValue(propertyList, key);
    if (!dict)
        return std::nullopt;
    const auto name = cv2::stringValue(dict->value(QStringLiteral("name")), key + QLatin1String(".name"));
    const auto size = cv2::realValue(dict->value(QStringLiteral("size")), key + QLatin1String(".size"));
    // Sizes must be above 0 and may go up to and including 10000.
    if (!name || name->isEmpty() || !size || *size <= 0 || *size > 10000) {
        cv2::logSkipped(key, QStringLiteral("not a font"));
        return std::nullopt;
    }
    return CV2Font{*name, *size};
}

QColor cv2_defaultTextColor()
{
    return QColor(Qt::black);
}

CV2Font cv2_defaultFont()
{
    // Asks the style attributes for their defaults, so the 12 in CV2Font's declaration plays no
    // part here.
    return CV2Font{VSFontFamilyNameStyleAttribute->defaultValue().toString(), VSFontSizeStyleAttribute->defaultValue().toDouble()};
}

std::optional<PropertyListDictionary> cv2_sanitizedStylePropertyList(const QVariant &propertyList, bool levelStyle)
{
    // Used only to build the paths in log messages, such as "Styles.Heading.prefix".
    const QString key = levelStyle ? QStringLiteral("Styles") : QStringLiteral("Style");
    const auto dict = cv2::dictionaryValue(propertyList, key);
    if (!dict)
        return std::nullopt;
    PropertyListDictionary kept;
    for (const auto &[name, value] : *dict) {
        const QString path = key + u'.' + name;
        if (name == QLatin1String("TextColor")) {
            // Storing the parsed colour rather than the original value evens out the forms: {"w":
            // "0.5"} is kept as r, g and b of about 0.5 with "a" 1.
            if (auto color = cv2_colorFromPropertyListRepresentation(value, path))
                kept.insert(name, cv2_propertyListRepresentationOfColor(*color));
        } else if (name == QLatin1String("TextFont")) {
            if (auto font = cv2_fontFromPropertyListRepresentation(value, path))
                kept.insert(name, cv2_propertyListRepresentationOfFont(*font));
        } else if (levelStyle && name == QLatin1String("ShouldAllowSorting")) {
            // In a row style this key and "Heading" fail the levelStyle test, fall through to the
            // last branch and are logged as unknown.
            if (auto flag = cv2::boolValue(value, path))
                kept.insert(name, *flag);
        } else if (levelStyle && name == QLatin1String("Heading")) {
            const auto heading = cv2::dictionaryValue(value, path);
            if (!heading)
                continue;
            PropertyListDictionary keptHeading;
            for (const auto &[headingKey, headingValue] : *heading) {
                const QString headingPath = path + u'.' + headingKey;
                if (headingKey == QLatin1String("type") || headingKey == QLatin1String("prefix")
                    || headingKey == QLatin1String("postfix")) {
                    if (auto text = cv2::stringValue(headingValue, headingPath))
                        keptHeading.insert(headingKey, *text);
                } else if (headingKey == QLatin1String("lowercase")) {
                    // Stored as a real bool because the style conversion later uses
                    // QVariant::toBool, which takes any text other than "", "0" and "false" as
                    // true.
                    if (auto flag = cv2::boolValue(headingValue, headingPath))
                        keptHeading.insert(headingKey, *flag);
                } else {
                    cv2::logSkipped(headingPath, QStringLiteral("unknown key"));
                }
            }
            // The heading is kept even when none of its entries survived. It then still counts as
            // content below, and filling a level style from it resets the heading attributes.
            kept.insert(name, keptHeading.toVariant());
        } else {
            cv2::logSkipped(path, QStringLiteral("unknown key"));
        }
    }
    // An empty dictionary and one whose entries were all refused give the same answer.
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}
