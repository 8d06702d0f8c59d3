/*
 * Turns the value of a variable, held in a variant, into attributed text. The display path has a
 * fixed order: the default value stands in for an invalid one, the key path is applied to that,
 * and then either the formatter or the rich or plain reading of the result makes the text. The
 * static helpers use no member state, so values that have no variable can be shown through them
 * too. Types are matched on the exact metatype first, with general conversion to a string as the
 * last resort.
 */
#include "Model/CVVariable.h"

#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Text/MutableAttributedString.h"

#include <QDateTime>
#include <QObject>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Ref;

namespace {

// What a formatter of cell values can take.
CVObjectValue objectValueForFormatter(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CVObjectValue>())
        return value.value<CVObjectValue>();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return CVObjectValue(platform::CalendarDate::fromDateTime(value.toDateTime()));
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integers go through their decimal digits and not through a double, which would round
        // 9007199254740993 to 9007199254740992.
        return CVObjectValue(platform::DecimalNumber::fromString(value.toString()));
    case QMetaType::Double:
    case QMetaType::Float:
        return CVObjectValue(platform::DecimalNumber::fromDouble(value.toDouble()));
    default:
        // Strings, booleans and invalid variants end here. The empty object value tells
        // attributedStringForObjectAttributes to skip the formatter and show its placeholder.
        return CVObjectValue();
    }
}

} // namespace

Ref<CVVariable> CVVariable::variableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
    const QString &identifier, const QString &displayName, const QVariant &defaultValue,
    const QString &displayValueKeyPath, CVFormatter *formatter)
{
    return platform::make<CVVariable>(identifier, displayName, defaultValue, displayValueKeyPath, formatter);
}

CVVariable::CVVariable(const QString &identifier, const QString &displayName, const QVariant &defaultValue,
                       const QString &displayValueKeyPath, CVFormatter *formatter)
    : m_identifier(identifier),
      m_displayName(displayName),
      m_defaultValue(defaultValue),
      m_displayValueKeyPath(displayValueKeyPath),
      m_formatter(formatter)
{
}

std::optional<AttributedString> CVVariable::attributedStringOfValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<CVObjectValue>())
        return std::nullopt;
    const CVObjectValue object = value.value<CVObjectValue>();
    if (CVTextStorage *text = object.textStorage())
        return text->attributedStringSuitableForRTFExport();
    return std::nullopt;
}

QString CVVariable::descriptionOfValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CVObjectValue>()) {
        const CVObjectValue object = value.value<CVObjectValue>();
        // A text storage is asked for its characters first; other cell values give their own
        // string form.
        if (CVTextStorage *text = object.textStorage())
            return text->stringValue();
        return object.stringValue();
    }
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toString(Qt::ISODate);
    if (value.canConvert<QString>())
        return value.toString();
    // A map, for example, has no string form. The result is a null string, which the display path
    // shows as empty text.
    return QString();
}

// Walks the path one key at a time, each step replacing the current value. For a map holding a map
// "a" whose entry "b" is "xyz", the path "a.b.length" gives the inner map, then "xyz", then 3.
QVariant CVVariable::valueForKeyPath(const QVariant &value, const QString &keyPath)
{
    QVariant current = value;
    // Empty parts are dropped, so "a..b" reads as "a.b" and an empty path returns the value
    // itself.
    const QStringList keys = keyPath.split(u'.', Qt::SkipEmptyParts);
    for (const QString &key : keys) {
        // A missing key or property leaves an invalid variant, and the next key stops here instead
        // of reading "string" or "length" from nothing.
        if (!current.isValid())
            return QVariant();
        // Containers and objects are tried before the two text keys, so a map with an entry named
        // "length" gives that entry and not the length of a text.
        if (current.metaType() == QMetaType::fromType<platform::PropertyListDictionary>()) {
            current = current.value<platform::PropertyListDictionary>().value(key);
        } else if (current.metaType() == QMetaType::fromType<QVariantMap>()) {
            current = current.toMap().value(key);
        } else if (current.metaType() == QMetaType::fromType<QVariantHash>()) {
            current = current.toHash().value(key);
        } else if (QObject *object = current.value<QObject *>()) {
            current = object->property(key.toUtf8().constData());
        } else if (key == QLatin1String("string")) {
            current = descriptionOfValue(current);
        } else if (key == QLatin1String("length")) {
            current = descriptionOfValue(current).size();
        } else {
            return QVariant();
        }
    }
    return current;
}

std::optional<AttributedString> CVVariable::attributedStringForObjectAttributes(const QVariant &object,
                                                                                const AttributeDictionary *attributes) const
{
    // Only the missing value and missing default together give nullopt. A key path that finds
    // nothing later still gives text: the placeholder with a formatter, an empty string without
    // one.
    QVariant value = object.isValid() ? object : m_defaultValue;
    if (!value.isValid())
        return std::nullopt;
    if (!m_displayValueKeyPath.isEmpty())
        value = valueForKeyPath(value, m_displayValueKeyPath);
    const AttributeDictionary plain = attributes ? *attributes : AttributeDictionary();
    if (m_formatter) {
        const CVObjectValue formattable = objectValueForFormatter(value);
        QString string = formattable.isNone() ? QString() : m_formatter->stringForObjectValue(formattable);
        // The test is for null, not for empty: a formatter may return an empty, non-null string
        // and have it shown as it is.
        if (string.isNull())
            string = QStringLiteral("<Unable to format value!>");
        return AttributedString(string, plain);
    }
    if (std::optional<AttributedString> rich = attributedStringOfValue(value)) {
        if (!attributes)
            return rich;
        // Attributes passed in replace those of the rich text over its whole length; only its
        // characters are kept.
        return AttributedString(rich->string(), *attributes);
    }
    return AttributedString(descriptionOfValue(value), plain);
}
