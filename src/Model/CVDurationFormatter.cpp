/*
 * Converts duration cells between a decimal count of seconds and text, leaving both directions to
 * one time-span formatter that it holds.
 */
#include "Model/CVDurationFormatter.h"

#include "Varn/Foundation/VFTimeSpanFormatter.h"

CVDurationFormatter::CVDurationFormatter(VFTimeSpanFormatter *timeSpanFormatter)
    : m_timeSpanFormatter(timeSpanFormatter ? platform::Ref<VFTimeSpanFormatter>(timeSpanFormatter) : platform::make<VFTimeSpanFormatter>())
{
}

CVDurationFormatter::~CVDurationFormatter() = default;

QString CVDurationFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    // Other kinds of value, such as text, show as their own string.
    if (!value.isDecimal())
        return value.stringValue();
    return m_timeSpanFormatter->stringForSeconds(value.decimalNumber());
}

bool CVDurationFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    platform::DecimalNumber seconds;
    // On failure the caller's value stays as it was.
    if (!m_timeSpanFormatter->getSecondsForString(&seconds, string, error))
        return false;
    // A null value pointer just checks the string.
    if (value)
        *value = CVObjectValue(seconds);
    return true;
}

bool CVDurationFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    // Null or another formatter class fails the cast and compares unequal.
    const auto *duration = dynamic_cast<const CVDurationFormatter *>(other);
    return duration && m_timeSpanFormatter->isEqualToFormatter(duration->m_timeSpanFormatter.get());
}
