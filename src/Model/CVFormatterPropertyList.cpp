/*
 * Turns a column's formatter into a property map and builds a formatter from such a map. Both
 * directions choose the kind by dynamic_cast and use the same keys, so what one writes the other
 * can read. When building, the base supplies the kind and the values for missing keys and is
 * itself left unchanged.
 */
#include "Model/CVFormatterPropertyList.h"

#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <algorithm>

namespace {

// Hours are bounded so a hostile value cannot make spans overflow.
int boundedHours(const QVariant &value, int fallback)
{
    // A missing key keeps the base's hours, which are not bounded again here.
    if (!value.isValid())
        return fallback;
    const double hours = value.toDouble();
    if (!(hours > 1.0))
        return 1;
    // Bounded before the cast, since converting a double outside the range of int is undefined.
    // The fraction is cut off: 7.9 gives 7, and 250000 gives 100000.
    return int(std::min(hours, 100000.0));
}

} // namespace

QVariantMap CVFormatterPropertyList::propertiesOfFormatter(const CVFormatter *formatter)
{
    QVariantMap properties;
    // A null formatter fails each cast and gives an empty map.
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

platform::Ref<CVFormatter> CVFormatterPropertyList::formatterFromProperties(const CVFormatter *base,
                                                                            const QVariantMap &properties)
{
    if (auto *date = dynamic_cast<const CVDateFormatter *>(base)) {
        const QString format = properties.value(QStringLiteral("format"), date->dateFormat()).toString();
        const bool natural = properties.value(QStringLiteral("allowsNaturalLanguage"), date->allowsNaturalLanguage()).toBool();
        return CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(format, natural);
    }
    if (auto *number = dynamic_cast<const CVNumberFormatter *>(base)) {
        // Starts from a copy so that the base's other number settings carry over.
        auto copy = platform::Ref<CVNumberFormatter>::adopt(new CVNumberFormatter(*number));
        const QString format = properties.value(QStringLiteral("format")).toString();
        // A missing or empty "format" keeps the copied one; "0.0" is set as "0.0;0.0;-0.0".
        if (!format.isEmpty())
            copy->setFormat(CVFixNumberFormatString(format));
        return copy;
    }
    if (auto *duration = dynamic_cast<const CVDurationFormatter *>(base)) {
        const VFTimeSpanFormatter *old = duration->timeSpanFormatter();
        // The base's span formatter is only read: the new one gets each of these four settings
        // from the map or, failing that, from the old one.
        auto span = platform::make<VFTimeSpanFormatter>();
        span->setUseVerboseFormat(properties.value(QStringLiteral("shouldUseVerboseFormat"), old->shouldUseVerboseFormat()).toBool());
        span->setHoursPerDay(boundedHours(properties.value(QStringLiteral("hoursPerDay")), old->hoursPerDay()));
        span->setHoursPerWeek(boundedHours(properties.value(QStringLiteral("hoursPerWeek")), old->hoursPerWeek()));
        span->setHoursPerMonth(boundedHours(properties.value(QStringLiteral("hoursPerMonth")), old->hoursPerMonth()));
        return platform::make<CVDurationFormatter>(span.get());
    }
    return nullptr;
}
