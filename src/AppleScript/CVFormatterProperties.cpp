/*
 * Describes column formatters to scripts as property maps and builds new formatters from such
 * maps. An incoming map is first checked against a table of allowed keys and value types chosen by
 * the kind of formatter, and a bad entry raises. Only then does it reach CVFormatterPropertyList,
 * which does the conversion in both directions.
 */
#include "AppleScript/CVFormatterProperties.h"

#include "AppleScript/CVScriptValues.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVFormatterPropertyList.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

namespace {

const CVFormatterProperties::KeysAndClasses &dateKeys()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls.
    static const CVFormatterProperties::KeysAndClasses keys = {{QStringLiteral("format"), QMetaType::QString},
                                                               {QStringLiteral("allowsNaturalLanguage"), QMetaType::Bool}};
    return keys;
}

const CVFormatterProperties::KeysAndClasses &numberKeys()
{
    static const CVFormatterProperties::KeysAndClasses keys = {{QStringLiteral("format"), QMetaType::QString}};
    return keys;
}

const CVFormatterProperties::KeysAndClasses &durationKeys()
{
    static const CVFormatterProperties::KeysAndClasses keys = {{QStringLiteral("shouldUseVerboseFormat"), QMetaType::Bool},
                                                               {QStringLiteral("hoursPerDay"), QMetaType::Int},
                                                               {QStringLiteral("hoursPerWeek"), QMetaType::Int},
                                                               {QStringLiteral("hoursPerMonth"), QMetaType::Int}};
    return keys;
}

// Numbers and booleans stand in for each other: true is accepted for hoursPerDay and 1 for
// allowsNaturalLanguage. Strings are strict, so a number given for format is refused. A type
// without a case here is refused too, so a table using a new type needs a case as well.
bool fitsClass(const QVariant &value, QMetaType::Type type)
{
    switch (type) {
    case QMetaType::QString:
        return value.metaType() == QMetaType::fromType<QString>();
    case QMetaType::Bool:
        // A boolean is a number in the old world.
        return value.metaType() == QMetaType::fromType<bool>() || CVScriptValues::isNumber(value);
    case QMetaType::Int:
        return CVScriptValues::isNumber(value) || value.metaType() == QMetaType::fromType<bool>();
    default:
        return false;
    }
}

// Bool and Int share one name because fitsClass takes either value for both.
QString className(QMetaType::Type type)
{
    return type == QMetaType::QString ? QStringLiteral("NSString") : QStringLiteral("NSNumber");
}

} // namespace

QVariantMap CVFormatterProperties::scriptFormatProperties(const CVFormatter *formatter)
{
    return CVFormatterPropertyList::propertiesOfFormatter(formatter);
}

platform::Ref<CVFormatter> CVFormatterProperties::formatterWithProperties(const CVFormatter *formatter,
                                                                          const QVariantMap &properties)
{
    // The existing formatter serves to pick the table. One that is none of these three kinds skips
    // the check, and its properties go on to CVFormatterPropertyList as they are.
    if (dynamic_cast<const CVDateFormatter *>(formatter))
        validateFormatterPropertiesKeysAndClasses(properties, dateKeys());
    else if (dynamic_cast<const CVNumberFormatter *>(formatter))
        validateFormatterPropertiesKeysAndClasses(properties, numberKeys());
    else if (dynamic_cast<const CVDurationFormatter *>(formatter))
        validateFormatterPropertiesKeysAndClasses(properties, durationKeys());
    return CVFormatterPropertyList::formatterFromProperties(formatter, properties);
}

// Keys may be left out, and an empty map passes; only unknown keys and ill-typed values raise.
// QVariantMap iterates in key order, so with several bad entries the first by key is the one
// reported. A format of 5 for a number formatter is reported as an NSNumber where an NSString is
// required.
void CVFormatterProperties::validateFormatterPropertiesKeysAndClasses(const QVariantMap &properties,
                                                                      const KeysAndClasses &allowed)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const auto found = allowed.constFind(it.key());
        if (found == allowed.constEnd())
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       platform::tr("Invalid format; the key '%1' is not allowed in formatters for this column type")
                                           .arg(it.key()));
        if (!fitsClass(it.value(), found.value()))
            platform::Exception::raise(
                platform::Exception::InvalidArgumentException,
                platform::tr("Invalid format; the key '%1' has a value (%2) of class %3, but the class must be %4.")
                    .arg(it.key(), CVScriptValues::describe(it.value()),
                         CVScriptValues::isNumber(it.value()) ? QStringLiteral("NSNumber")
                                                              : QString::fromLatin1(it.value().typeName()),
                         className(found.value())));
    }
}
