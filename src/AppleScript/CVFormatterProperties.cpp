#include "AppleScript/CVFormatterProperties.h"

#include "AppleScript/CVScriptValues.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

namespace {

const CVFormatterProperties::KeysAndClasses &dateKeys()
{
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

QString className(QMetaType::Type type)
{
    return type == QMetaType::QString ? QStringLiteral("NSString") : QStringLiteral("NSNumber");
}

} // namespace

QVariantMap CVFormatterProperties::scriptFormatProperties(const CVFormatter *formatter)
{
    QVariantMap properties;
    if (auto *date = dynamic_cast<const CVDateFormatter *>(formatter)) {
        properties.insert(QStringLiteral("format"), date->dateFormat());
        properties.insert(QStringLiteral("allowsNaturalLanguage"), date->allowsNaturalLanguage());
    } else if (auto *number = dynamic_cast<const CVNumberFormatter *>(formatter)) {
        properties.insert(QStringLiteral("format"), number->minimalFormat());
    } else if (auto *duration = dynamic_cast<const CVDurationFormatter *>(formatter)) {
        const VFTimeSpanFormatter *span = duration->timeSpanFormatter();
        properties.insert(QStringLiteral("shouldUseVerboseFormat"), span->shouldUseVerboseFormat());
        properties.insert(QStringLiteral("hoursPerDay"), span->hoursPerDay());
        properties.insert(QStringLiteral("hoursPerWeek"), span->hoursPerWeek());
        properties.insert(QStringLiteral("hoursPerMonth"), span->hoursPerMonth());
    }
    return properties;
}

platform::Ref<CVFormatter> CVFormatterProperties::formatterWithProperties(const CVFormatter *formatter,
                                                                          const QVariantMap &properties)
{
    if (auto *date = dynamic_cast<const CVDateFormatter *>(formatter)) {
        validateFormatterPropertiesKeysAndClasses(properties, dateKeys());
        const QString format = properties.value(QStringLiteral("format"), date->dateFormat()).toString();
        const bool natural = properties.value(QStringLiteral("allowsNaturalLanguage"), date->allowsNaturalLanguage()).toBool();
        return CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(format, natural);
    }
    if (auto *number = dynamic_cast<const CVNumberFormatter *>(formatter)) {
        validateFormatterPropertiesKeysAndClasses(properties, numberKeys());
        auto copy = platform::Ref<CVNumberFormatter>::adopt(new CVNumberFormatter(*number));
        const QString format = properties.value(QStringLiteral("format")).toString();
        if (!format.isEmpty())
            copy->setFormat(CVFixNumberFormatString(format));
        return copy;
    }
    if (auto *duration = dynamic_cast<const CVDurationFormatter *>(formatter)) {
        validateFormatterPropertiesKeysAndClasses(properties, durationKeys());
        const VFTimeSpanFormatter *old = duration->timeSpanFormatter();
        auto span = platform::make<VFTimeSpanFormatter>();
        span->setUseVerboseFormat(properties.value(QStringLiteral("shouldUseVerboseFormat"), old->shouldUseVerboseFormat()).toBool());
        span->setHoursPerDay(int(CVScriptValues::clampedInteger(properties.value(QStringLiteral("hoursPerDay"), old->hoursPerDay()), 1, 100000)));
        span->setHoursPerWeek(int(CVScriptValues::clampedInteger(properties.value(QStringLiteral("hoursPerWeek"), old->hoursPerWeek()), 1, 100000)));
        span->setHoursPerMonth(int(CVScriptValues::clampedInteger(properties.value(QStringLiteral("hoursPerMonth"), old->hoursPerMonth()), 1, 100000)));
        return platform::make<CVDurationFormatter>(span.get());
    }
    return nullptr;
}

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
