/*
 * Converts between a number of seconds and text such as "1d 2h". Both directions build the same
 * table of seconds per unit from the three hour counts and look units up in one shared table of
 * names. The hour counts therefore give the text its meaning: "1d" is 28800 seconds with an 8-hour
 * day and 86400 with a 24-hour one, so text should be read with the counts it was written with.
 */
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include "Platform/Foundation/Localization.h"

#include <QStringList>

#include <array>

using platform::DecimalNumber;

namespace {

// The order is relied on: the values index both the name table and the tables of seconds, and
// stringForSeconds() takes units out from Month down to Second. UnitCount must stay last, as it
// sizes those tables.
enum Unit { Month, Week, Day, Hour, Minute, Second, UnitCount };

struct UnitNames {
    const char *abbreviation;
    const char *singular;
    const char *plural;
    std::array<const char *, 3> aliases; // further spellings accepted on input
};

const std::array<UnitNames, UnitCount> &unitNames()
{
    static const std::array<UnitNames, UnitCount> names{{
        {"mo", "month", "months", {"mon", "mos", nullptr}},
        {"w", "week", "weeks", {"wk", "wks", nullptr}},
        {"d", "day", "days", {nullptr, nullptr, nullptr}},
        {"h", "hour", "hours", {"hr", "hrs", nullptr}},
        {"m", "minute", "minutes", {"min", "mins", nullptr}},
        {"s", "second", "seconds", {"sec", "secs", nullptr}},
    }};
    return names;
}

// Finds the Unit for a word, or -1. The English spellings match in any case, so "M" is a minute
// just like "m", while a month needs at least "mo"; translated names must match exactly as
// written.
int unitForWord(const QString &word)
{
    const QString lower = word.toLower();
    for (int unit = 0; unit < UnitCount; ++unit) {
        const UnitNames &n = unitNames()[unit];
        if (lower == QLatin1String(n.abbreviation) || lower == QLatin1String(n.singular) || lower == QLatin1String(n.plural))
            return unit;
        // Unused alias slots are null and must be skipped before the comparison.
        for (const char *alias : n.aliases)
            if (alias && lower == QLatin1String(alias))
                return unit;
        // Translated names are accepted too.
        if (word == platform::tr(n.singular) || word == platform::tr(n.plural))
            return unit;
    }
    return -1;
}

} // namespace

VFTimeSpanFormatter::VFTimeSpanFormatter() = default;

void VFTimeSpanFormatter::setHoursPerDay(int hours)
{
    if (hours > 0)
        m_hoursPerDay = hours;
}

void VFTimeSpanFormatter::setHoursPerWeek(int hours)
{
    if (hours > 0)
        m_hoursPerWeek = hours;
}

void VFTimeSpanFormatter::setHoursPerMonth(int hours)
{
    if (hours > 0)
        m_hoursPerMonth = hours;
}

void VFTimeSpanFormatter::setStandardWorkTime()
{
    m_hoursPerDay = 8;
    m_hoursPerWeek = 40;
    m_hoursPerMonth = 160;
}

void VFTimeSpanFormatter::setStandardCalendarTime()
{
    m_hoursPerDay = 24;
    m_hoursPerWeek = 168;
    m_hoursPerMonth = 720;
}

// There is no stored mode: the answer comes from the three counts, so setting 8, 40 and 160 one by
// one counts as standard work time as well.
bool VFTimeSpanFormatter::isStandardWorkTime() const
{
    return m_hoursPerDay == 8 && m_hoursPerWeek == 40 && m_hoursPerMonth == 160;
}

bool VFTimeSpanFormatter::isStandardCalendarTime() const
{
    return m_hoursPerDay == 24 && m_hoursPerWeek == 168 && m_hoursPerMonth == 720;
}

// Rounds to whole seconds, then takes out as many of each unit as fit, largest first. With the
// default counts 100000 seconds hold no month or week, then 3 days (86400), 3 hours (10800), 46
// minutes (2760) and 40 seconds: "3d 3h 46m 40s". NaN gives an empty string.
QString VFTimeSpanFormatter::stringForSeconds(const DecimalNumber &seconds) const
{
    if (seconds.isNaN())
        return QString();
    bool ok = false;
    qint64 total = seconds.rounded(0).toInt64(&ok);
    if (!ok) // beyond any calendar: plain hours
        return (seconds / DecimalNumber(3600)).rounded(2).toString() + QLatin1String(m_verbose ? " hours" : "h");
    const bool negative = total < 0;
    if (negative)
        total = -total;
    // Widening to qint64 before multiplying keeps large hour counts from overflowing int. The
    // default counts give 576000, 144000, 28800, 3600, 60 and 1.
    const std::array<qint64, UnitCount> unitSeconds{qint64(m_hoursPerMonth) * 3600, qint64(m_hoursPerWeek) * 3600,
                                                    qint64(m_hoursPerDay) * 3600, 3600, 60, 1};
    QStringList parts;
    for (int unit = 0; unit < UnitCount; ++unit) {
        const qint64 count = total / unitSeconds[unit];
        total -= count * unitSeconds[unit];
        if (count == 0)
            continue;
        const UnitNames &n = unitNames()[unit];
        if (m_verbose)
            parts << QStringLiteral("%1 %2").arg(QString::number(count), platform::tr(count == 1 ? n.singular : n.plural));
        else
            parts << QString::number(count) + QLatin1String(n.abbreviation);
    }
    // Reached when the rounded total is zero, as no unit then had a count to show.
    if (parts.isEmpty())
        return m_verbose ? QStringLiteral("0 %1").arg(platform::tr("hours")) : QStringLiteral("0h");
    const QString text = parts.join(u' ');
    // One sign covers the whole text, which is how getSecondsForString() reads it back.
    return negative ? QStringLiteral("-") + text : text;
}

// Scans the text once, adding number times unit to a running total. The result is stored only at
// the very end, so on failure *seconds keeps its old value; both output pointers may be null.
bool VFTimeSpanFormatter::getSecondsForString(DecimalNumber *seconds, const QString &string, QString *error) const
{
    auto fail = [&](const char *reason) {
        if (error)
            *error = platform::tr(reason);
        return false;
    };
    if (string.size() > MaxInputLength)
        return fail("The duration is too long.");
    const std::array<qint64, UnitCount> unitSeconds{qint64(m_hoursPerMonth) * 3600, qint64(m_hoursPerWeek) * 3600,
                                                    qint64(m_hoursPerDay) * 3600, 3600, 60, 1};
    DecimalNumber total;
    bool negative = false;
    qsizetype i = 0;
    const qsizetype n = string.size();
    auto skipSeparators = [&] {
        while (i < n && (string.at(i).isSpace() || string.at(i) == u','))
            ++i;
    };
    skipSeparators();
    // A minus sign is accepted only here, before the first number, and negates the whole sum. In
    // "1h -2m" the second one is met where digits are expected, and the text is refused.
    if (i < n && string.at(i) == u'-') {
        negative = true;
        ++i;
    }
    bool any = false;
    while (true) {
        skipSeparators();
        if (i >= n)
            break;
        const qsizetype start = i;
        bool point = false;
        // Takes at most one decimal point. In "1.2.3h" the number ends after "1.2", and the second
        // point is then refused as neither a unit nor a separator.
        while (i < n && (string.at(i).isDigit() || (string.at(i) == u'.' && !point))) {
            if (string.at(i) == u'.')
                point = true;
            ++i;
        }
        const QString digits = string.mid(start, i - start);
        const DecimalNumber number = DecimalNumber::fromString(digits);
        if (digits.isEmpty() || number.isNaN())
            return fail("Durations are numbers followed by units, such as \"1d 2h\".");
        while (i < n && string.at(i).isSpace())
            ++i;
        const qsizetype wordStart = i;
        while (i < n && string.at(i).isLetter())
            ++i;
        // A number without a unit counts as hours, but only at the end of the text or before a
        // comma. "1, 2h" is 3 hours, while "1 2h" is refused because a digit follows where a unit
        // could stand.
        int unit = Hour;
        if (i > wordStart) {
            unit = unitForWord(string.mid(wordStart, i - wordStart));
            if (unit < 0)
                return fail("Unknown unit of time.");
        } else if (i < n && !string.at(i).isSpace() && string.at(i) != u',') {
            return fail("Durations are numbers followed by units, such as \"1d 2h\".");
        }
        // Fractions work for every unit: "1.5d" with an 8-hour day adds 1.5 * 28800 = 43200
        // seconds. Repeated units simply add up.
        total += number * DecimalNumber(unitSeconds[unit]);
        if (total.isNaN())
            return fail("The duration is too long.");
        any = true;
    }
    // A lone "-" is an error, although text without any number or sign passes as zero.
    if (negative && !any)
        return fail("Durations are numbers followed by units, such as \"1d 2h\".");
    if (seconds)
        *seconds = negative ? total.negated() : total;
    return true;
}

// Compares each setting that affects the text; a new setting has to be added here and in copy(). A
// null formatter is never equal.
bool VFTimeSpanFormatter::isEqualToFormatter(const VFTimeSpanFormatter *other) const
{
    return other && other->m_verbose == m_verbose && other->m_hoursPerDay == m_hoursPerDay
           && other->m_hoursPerWeek == m_hoursPerWeek && other->m_hoursPerMonth == m_hoursPerMonth;
}

platform::Ref<VFTimeSpanFormatter> VFTimeSpanFormatter::copy() const
{
    auto result = platform::make<VFTimeSpanFormatter>();
    result->m_hoursPerDay = m_hoursPerDay;
    result->m_hoursPerWeek = m_hoursPerWeek;
    result->m_hoursPerMonth = m_hoursPerMonth;
    result->m_verbose = m_verbose;
    return result;
}
