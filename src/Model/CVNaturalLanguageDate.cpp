/*
 * Turns typed text into a calendar date by trying readings in a fixed order: the context's
 * formats, then ISO notation, then words such as "today" or "next friday". The first reading that
 * succeeds wins, so the order decides what ambiguous input means. The context carries the clock,
 * zone, names and formats, which lets a caller fix them instead of taking the current settings.
 * Text that fits no reading gives an empty optional.
 */
#include "Model/CVNaturalLanguageDate.h"

#include "Model/CVFormatterFunctions.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QRegularExpression>

using platform::CalendarDate;

namespace {

const QString DefaultShortDateFormat = QStringLiteral("%m/%d/%y");
const QString DefaultLongDateFormat = QStringLiteral("%A, %B %e, %Y");
const QString DefaultTimeFormat = QStringLiteral("%H:%M:%S");

CalendarDate startOfDay(const QDate &day, const QTimeZone &zone)
{
    return CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(day.year(), day.month(), day.day(), 0, 0, 0, zone);
}

// 0 = Sunday, as the locale's name lists; -1 for no weekday name.
int weekdayIndex(const QString &word, const platform::CalendarLocale &locale)
{
    QString name = word;
    // One trailing period is dropped, so "Fri." matches the short name "Fri".
    if (name.endsWith(u'.'))
        name.chop(1);
    for (const QStringList *names : {&locale.weekdayNames, &locale.shortWeekdayNames}) {
        // The bound of 7 keeps the result a valid weekday index even if a list holds more names.
        for (qsizetype i = 0; i < names->size() && i < 7; ++i) {
            // The word can be empty once its period is gone, and must not match an empty list
            // entry.
            if (!name.isEmpty() && names->at(i).compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
    }
    return -1;
}

std::optional<CalendarDate> isoDate(const QString &text, const QTimeZone &zone)
{
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date alone ends at group 3; a time adds groups 4 and 5, and seconds group 6.
    const bool hasTime = m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty();
    const QTime time = hasTime ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt())
                               : QTime(0, 0);
    // The pattern checks only digit counts; this rejects days such as 2026-02-30 and times such as
    // 25:00.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const CalendarDate date =
        CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(), zone);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

CVNaturalLanguageDateContext CVNaturalLanguageDateContext::current()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    CVNaturalLanguageDateContext context;
    context.zone = CalendarDate::defaultTimeZone();
    context.now = platform::Clock::shared().now();
    context.locale = platform::CalendarLocale::fromUserDefaults(defaults);
    QString shortFormat = CVFixDateFormatString(defaults.stringForKey(QStringLiteral("NSShortDateFormatString")));
    QString longFormat = defaults.stringForKey(QStringLiteral("NSDateFormatString"));
    QString timeFormat = defaults.stringForKey(QStringLiteral("NSTimeFormatString"));
    if (shortFormat.isEmpty())
        shortFormat = DefaultShortDateFormat;
    if (longFormat.isEmpty())
        longFormat = DefaultLongDateFormat;
    if (timeFormat.isEmpty())
        timeFormat = DefaultTimeFormat;
    // The user's formats go in first, so they take priority over the fixed ones added below.
    for (const QString &date : {shortFormat, longFormat}) {
        context.formats.append(date);
        context.formats.append(date + u' ' + timeFormat);
    }
    // Month names written out, in the orders people type them.
    context.formats.append({QStringLiteral("%B %d, %Y"), QStringLiteral("%d %B %Y"), QStringLiteral("%b %d, %Y"), QStringLiteral("%d %b %Y")});
    // Numbers with a four-digit year, month first or year first.
    context.formats.append({QStringLiteral("%m/%d/%Y"), QStringLiteral("%Y/%m/%d"), QStringLiteral("%Y-%m-%d")});
    // Keeps the first of equal formats, so the order of priority survives.
    context.formats.removeDuplicates();
    return context;
}

std::optional<CalendarDate> CVDateWithNaturalLanguageString(const QString &text, const CVNaturalLanguageDateContext &context)
{
    // Measured on the raw text, so surrounding blanks count towards the limit.
    if (text.size() > CVNaturalLanguageDateMaxLength)
        return std::nullopt;
    // Trims the ends and reduces inner runs of whitespace to one space, which the split of "next
    // friday" below relies on.
    const QString entry = text.simplified();
    if (entry.isEmpty())
        return std::nullopt;
    const QTimeZone zone = context.zone.isValid() ? context.zone : CalendarDate::defaultTimeZone();

    for (const QString &format : context.formats) {
        if (format.isEmpty())
            continue;
        // With "%m/%d/%y" first in the list, "03/04/26" is March 4, not April 3.
        if (auto date = CalendarDate::dateWithStringCalendarFormat(entry, format, context.locale, zone))
            return date;
    }
    if (auto date = isoDate(entry, zone))
        return date;

    // The moment is moved to the target zone before its day is taken: 23:00 UTC is already the
    // next day at UTC+2.
    const QDateTime now = context.now.isValid() ? context.now.toTimeZone(zone) : platform::Clock::shared().now().toTimeZone(zone);
    const QDate today = now.date();
    const QString word = entry.toLower();
    // Keeps the time of day, unlike the words below, which give midnight.
    if (word == QLatin1String("now"))
        return CalendarDate::fromDateTime(now);
    if (word == QLatin1String("today"))
        return startOfDay(today, zone);
    if (word == QLatin1String("tomorrow"))
        return startOfDay(today.addDays(1), zone);
    if (word == QLatin1String("yesterday"))
        return startOfDay(today.addDays(-1), zone);
    // The remainder turns Sunday's 7 into 0, to agree with weekdayIndex.
    const int current = today.dayOfWeek() % 7; // Qt counts Monday 1 .. Sunday 7
    // The distance is 0 to 6 days ahead. On a Wednesday (3), "monday" (1) gives (1 - 3 + 7) % 7 =
    // 5, and "wednesday" gives 0, today.
    if (const int weekday = weekdayIndex(entry, context.locale); weekday >= 0)
        return startOfDay(today.addDays((weekday - current + 7) % 7), zone);
    // "next friday" is the coming one after today, "last friday" the one before.
    const qsizetype blank = word.indexOf(u' ');
    if (blank > 0) {
        const QString first = word.left(blank);
        const int weekday = weekdayIndex(entry.mid(blank + 1), context.locale);
        // Here the distance is 1 to 7, so today's own name means a week ahead. On a Wednesday,
        // "next friday" gives (5 - 3 + 6) % 7 + 1 = 2.
        if (weekday >= 0 && first == QLatin1String("next"))
            return startOfDay(today.addDays((weekday - current + 6) % 7 + 1), zone);
        // The mirror image, 1 to 7 days back: on a Wednesday, "last friday" gives (3 - 5 + 6) % 7
        // + 1 = 5.
        if (weekday >= 0 && first == QLatin1String("last"))
            return startOfDay(today.addDays(-((current - weekday + 6) % 7 + 1)), zone);
    }
    return std::nullopt;
}
