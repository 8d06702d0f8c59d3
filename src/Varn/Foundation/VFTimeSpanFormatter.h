#pragma once

#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>

// Shows durations (seconds) as months, weeks, days, hours, minutes and
// seconds of a working calendar and reads them back. A day, week and month
// hold as many hours as the formatter says: 8, 40 and 160 by default
// (standard work time); standard calendar time is 24, 168 and 720.
class VFTimeSpanFormatter : public platform::RefCounted {
public:
    static constexpr int DefaultHoursPerDay = 8;
    static constexpr int DefaultHoursPerWeek = 40;
    static constexpr int DefaultHoursPerMonth = 160;
    // Longer texts are refused before any parsing.
    static constexpr int MaxInputLength = 256;

    VFTimeSpanFormatter();

    int hoursPerDay() const { return m_hoursPerDay; }
    int hoursPerWeek() const { return m_hoursPerWeek; }
    int hoursPerMonth() const { return m_hoursPerMonth; }
    // Counts below 1 would divide by zero; they are ignored.
    void setHoursPerDay(int hours);
    void setHoursPerWeek(int hours);
    void setHoursPerMonth(int hours);

    bool shouldUseVerboseFormat() const { return m_verbose; }
    void setUseVerboseFormat(bool verbose) { m_verbose = verbose; }

    void setStandardWorkTime();
    void setStandardCalendarTime();
    bool isStandardWorkTime() const;
    bool isStandardCalendarTime() const;

    // "1mo 2w 3d 4h 5m 6s" (units that are zero left out, "0h" for nothing),
    // or "1 month 2 weeks ..." when verbose. Negative spans get a leading "-".
    QString stringForSeconds(const platform::DecimalNumber &seconds) const;
    // Reads numbers each followed by a unit (abbreviated or spelt out, in any
    // order, summed); a bare number is hours. False, with a reason, for text
    // it cannot read. Empty text is zero.
    bool getSecondsForString(platform::DecimalNumber *seconds, const QString &string, QString *error) const;

    bool isEqualToFormatter(const VFTimeSpanFormatter *other) const;
    platform::Ref<VFTimeSpanFormatter> copy() const;

private:
    int m_hoursPerDay = DefaultHoursPerDay;
    int m_hoursPerWeek = DefaultHoursPerWeek;
    int m_hoursPerMonth = DefaultHoursPerMonth;
    bool m_verbose = false;
};
