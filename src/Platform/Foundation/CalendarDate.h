#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <compare>
#include <optional>

class QDateTime;
class QLocale;

namespace platform {

class UserDefaults;

// The names and composite formats that %a %A %b %B %p %c %x %X stand for.
struct CalendarLocale {
    QStringList weekdayNames;      // Sunday first
    QStringList shortWeekdayNames; // Sunday first
    QStringList monthNames;        // January first
    QStringList shortMonthNames;   // January first
    QStringList amPmDesignations;  // {"AM", "PM"}
    QString dateFormat;            // %x
    QString timeFormat;            // %X
    QString dateTimeFormat;        // %c

    // English names, %x "%m/%d/%y", %X "%H:%M:%S", %c "%X %x".
    static const CalendarLocale &english();
    // Names from a QLocale; the composite formats stay the English ones.
    static CalendarLocale fromLocale(const QLocale &locale);
    // The user's settings under the platform's keys (NSWeekDayNameArray,
    // NSShortWeekDayNameArray, NSMonthNameArray, NSShortMonthNameArray,
    // NSAMPMDesignation, NSShortDateFormatString for %x, NSTimeFormatString
    // for %X, NSTimeDateFormatString for %c); English where one is missing or
    // has the wrong number of entries.
    static CalendarLocale fromUserDefaults(const UserDefaults &defaults);
};

// An instant (seconds since the reference date 2001-01-01 00:00:00 GMT, as a
// double) seen in a time zone, with a %-format for its text. Equality and
// order are by instant only, whatever the zones.
//
// Formats: %% %a %A %b %B %c %d %e %F (milliseconds) %H %I %j %m %M %p %S
// %w (0 = Sunday) %x %X %y %Y %Z (zone name) %z (+hhmm). Parsing reads the
// same specifiers; fields the text does not give come from the reference
// date, the zone from %z or %Z or else the given zone; %y reads 69-99 as
// 19xx and 00-68 as 20xx.
class CalendarDate {
public:
    static const QString DefaultCalendarFormat;                  // "%Y-%m-%d %H:%M:%S %z"
    static constexpr double ReferenceDateSince1970 = 978307200.0; // 2001-01-01 in Unix time
    // Instants further than this from the reference date (about 300,000
    // years) and non-finite ones make an invalid date.
    static constexpr double MaxTimeInterval = 1e13;

    CalendarDate(); // the reference date, in the default time zone
    // Now, by the shared clock, in the default time zone.
    static CalendarDate calendarDate();
    static CalendarDate dateWithTimeIntervalSinceReferenceDate(double seconds);
    static CalendarDate dateWithTimeIntervalSinceReferenceDate(double seconds, const QTimeZone &zone);
    static CalendarDate dateWithTimeIntervalSince1970(double seconds);
    static CalendarDate dateWithTimeIntervalSince1970(double seconds, const QTimeZone &zone);
    static CalendarDate dateWithYearMonthDayHourMinuteSecondTimeZone(int year, int month, int day, int hour,
                                                                     int minute, int second, const QTimeZone &zone);
    static CalendarDate fromDateTime(const QDateTime &dateTime);

    // Nothing when the text does not follow the format or names no real date.
    static std::optional<CalendarDate> dateWithStringCalendarFormat(
        QStringView text, const QString &format, const CalendarLocale &locale = CalendarLocale::english());
    static std::optional<CalendarDate> dateWithStringCalendarFormat(QStringView text, const QString &format,
                                                                    const CalendarLocale &locale,
                                                                    const QTimeZone &zone);

    // The zone of dates made without one. Unset (or set invalid): the system
    // zone, asked again at most once a second of the shared clock.
    static QTimeZone defaultTimeZone();
    static void setDefaultTimeZone(const QTimeZone &zone);
    // The system's zone may have changed: ask it again on the next use.
    static void systemTimeZoneDidChange();

    bool isValid() const;
    double timeIntervalSinceReferenceDate() const { return m_seconds; }
    double timeIntervalSince1970() const { return m_seconds + ReferenceDateSince1970; }
    double timeIntervalSinceDate(const CalendarDate &other) const { return m_seconds - other.m_seconds; }
    QDateTime toDateTime() const;

    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone);
    const QString &calendarFormat() const { return m_calendarFormat; }
    void setCalendarFormat(const QString &format) { m_calendarFormat = format; }

    int yearOfCommonEra() const;
    int monthOfYear() const;    // 1..12
    int dayOfMonth() const;     // 1..31
    int dayOfWeek() const;      // 0 = Sunday .. 6
    int dayOfYear() const;      // 1..366
    int hourOfDay() const;      // 0..23
    int minuteOfHour() const;   // 0..59
    int secondOfMinute() const; // 0..59
    int secondsFromGMT() const;

    // The text in its own calendar format; empty for an invalid date.
    QString description() const;
    QString descriptionWithCalendarFormat(const QString &format,
                                          const CalendarLocale &locale = CalendarLocale::english()) const;

    // Years, months and days move the wall-clock date in the date's zone (a
    // day beyond the end of the month carries into the next: January 31 plus
    // one month is March 3, or March 2 in a leap year), keeping the time of
    // day; hours, minutes and seconds then add elapsed time.
    CalendarDate dateByAddingYearsMonthsDaysHoursMinutesSeconds(int years, int months, int days, int hours,
                                                                int minutes, int seconds) const;
    CalendarDate dateByAddingTimeInterval(double seconds) const;

    // -1, 0 or 1 by instant; invalid dates are equal to each other and first.
    int compare(const CalendarDate &other) const;
    friend bool operator==(const CalendarDate &a, const CalendarDate &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const CalendarDate &a, const CalendarDate &b)
    {
        const int c = a.compare(b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    CalendarDate(double seconds, const QTimeZone &zone);
    static std::optional<CalendarDate> parseWithZone(QStringView text, const QString &format,
                                                     const CalendarLocale &locale, const QTimeZone *zone);
    struct Fields;
    Fields fields() const;

    double m_seconds = 0;
    QTimeZone m_timeZone;
    QString m_calendarFormat;
};

} // namespace platform
