/*
 * Turns instants, held as seconds from a reference date, into wall-clock fields and text, and
 * reads them back. Parsing tries one exact layout first, then walks a percent format with a
 * cursor; both fill the same parsed fields, which are range-checked and joined with a zone into
 * seconds. Writing splits the instant into a wall clock, by plain arithmetic for fixed offsets and
 * through QDateTime for other zones, then expands the format into a stack buffer. A process-wide
 * default zone stands in for missing or invalid ones, and lookups of zones are cached per thread.
 * An unusable instant is carried as NaN or an out-of-range value, which isValid() detects.
 */
#include "CalendarDate.h"

#include "Clock.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QVarLengthArray>

#include <cmath>
#include <cstdlib>

namespace platform {

// The same text is spelled out again in readWrittenForm(), whose fast path runs only when the two
// are equal. A change made here alone would send dates in this format through the slower general
// parser.
const QString CalendarDate::DefaultCalendarFormat = QStringLiteral("%Y-%m-%d %H:%M:%S %z");

namespace {

// Formatting starts at depth 0 and counts up per nested format. A date format that names %x itself
// makes parsing fail at depth 5, while writing just puts out nothing once depth 4 is reached.
constexpr int MaxFormatDepth = 4; // %c, %x and %X may name each other; no deeper

// Empty means that no default has been chosen and the system's zone applies. There is one value
// for the whole process, unlike the caches below, which are kept per thread.
std::optional<QTimeZone> &storedDefaultZone()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::optional<QTimeZone> &zone = *new std::optional<QTimeZone>;
    return zone;
}

// Asking the system for its zone reads the environment and stats the zone
// files every time; a file of many dates would pay that per date. The answer
// is kept and asked again at most once a second, so a change of the
// system's zone still shows within a second.
struct SystemZoneCache {
    QTimeZone zone;
    // In seconds of the shared Clock; meaningful only while valid is true.
    double checkedAt = 0;
    bool valid = false;
};

SystemZoneCache &systemZoneCache()
{
    // Each thread has its own copy, so reading and refreshing it takes no lock.
    thread_local SystemZoneCache cache;
    return cache;
}

constexpr double SystemZoneRecheckSeconds = 1.0;

// A file's dates share a few offsets; one zone object per offset, not per date.
QTimeZone offsetZone(int seconds)
{
    thread_local const QTimeZone utc = QTimeZone::utc();
    // Zero never enters the table: "Z", "+0000" and "-0000" all give the UTC zone.
    if (seconds == 0)
        return utc;
    thread_local QHash<int, QTimeZone> zones;
    auto it = zones.find(seconds);
    if (it == zones.end()) {
        // Offsets come from parsed text, so the table is kept from growing past 257 entries. Zones
        // are returned by value, so emptying it does not disturb those already handed out.
        if (zones.size() > 256)
            zones.clear();
        it = zones.insert(seconds, QTimeZone(seconds));
    }
    return *it;
}

QTimeZone cachedSystemTimeZone()
{
    SystemZoneCache &cache = systemZoneCache();
    const double now = Clock::shared().seconds();
    // The last test covers a clock that was set back: without it the old answer would stay in use
    // until the clock caught up with checkedAt again.
    if (!cache.valid || now - cache.checkedAt >= SystemZoneRecheckSeconds || now < cache.checkedAt) {
        cache.zone = QTimeZone::systemTimeZone();
        cache.checkedAt = now;
        cache.valid = true;
    }
    return cache.zone;
}

// The default is resolved at the time of the call. A date that stores the result keeps that zone
// even if the default changes later.
QTimeZone validZone(const QTimeZone &zone)
{
    return zone.isValid() ? zone : CalendarDate::defaultTimeZone();
}

// Zones made from a bare offset (and UTC itself) are written as the platform
// named them: "GMT", "GMT+0100".
bool isOffsetZone(const QTimeZone &zone)
{
    // Qt's ids for such zones begin this way, for example "UTC+01:00". Both the fixed-offset
    // arithmetic and the writing of %Z depend on this test.
    return zone.id().startsWith("UTC");
}

// A description being made: characters go into room on the stack, and one
// string is made at the end (a file writes one for every date it holds, and
// QString's append checks and grows on every character).
class DescriptionText {
public:
    DescriptionText &operator+=(char16_t c)
    {
        m_units.append(c);
        return *this;
    }
    DescriptionText &operator+=(QChar c) { return *this += c.unicode(); }
    // The cast through uchar matters for codes above 127: where char is signed, 0xE9 would
    // otherwise widen to 0xFFE9.
    DescriptionText &operator+=(QLatin1Char c) { return *this += char16_t(uchar(c.toLatin1())); }
    DescriptionText &operator+=(QLatin1StringView text)
    {
        for (char c : text)
            m_units.append(char16_t(uchar(c)));
        return *this;
    }
    DescriptionText &operator+=(QStringView text)
    {
        m_units.append(text.utf16(), text.size());
        return *this;
    }
    DescriptionText &operator+=(const QString &text) { return *this += QStringView(text); }
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_units.constData()), m_units.size()); }

private:
    // Text in the default format is 25 units long for a four-digit year, so it fits without a heap
    // allocation; longer text spills over by itself.
    QVarLengthArray<char16_t, 64> m_units;
};

// Written straight into the text: a string for each number was most of a
// description's cost.
void appendPadded(DescriptionText &out, qint64 value, int width)
{
    // The largest magnitude of a qint64 has 19 digits, so there is room to spare; padding is
    // capped at this size too.
    char digits[24];
    const bool negative = value < 0;
    // Adding one before negating avoids overflow for the smallest qint64, whose positive
    // counterpart does not fit in the type.
    quint64 magnitude = negative ? quint64(-(value + 1)) + 1 : quint64(value);
    int n = 0;
    // The loop body runs at least once, so that zero yields a digit. Digits come out lowest first
    // and are turned round below.
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The width counts digits without the sign: -44 with width 4 becomes "-0044".
    while (n < width && n < int(sizeof digits))
        digits[n++] = '0';
    char16_t units[25];
    int length = 0;
    if (negative)
        units[length++] = u'-';
    while (n)
        units[length++] = char16_t(digits[--n]);
    out += QStringView(units, length);
}

void appendOffset(DescriptionText &out, int seconds, bool withGMT)
{
    if (withGMT)
        out += QLatin1String("GMT");
    out += seconds < 0 ? u'-' : u'+';
    // The sign is already written, so the split works on the absolute value: -5400 gives 90
    // minutes and then "-0130". Seconds below a full minute are dropped.
    const int minutes = std::abs(seconds) / 60;
    appendPadded(out, minutes / 60, 2);
    appendPadded(out, minutes % 60, 2);
}

QString nameAt(const QStringList &names, int index)
{
    // An index outside the list gives an empty name, which covers month 0 (index -1) and lists
    // shorter than expected.
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

// A reading position over text it does not own, so the text must outlive it. A read that fails
// leaves the position where it was, which lets callers try something else at the same place.
struct Cursor {
    QStringView text;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    // The null character returned at the end equals none of the characters compared with it by the
    // offset reader, so those tests need no separate bounds check.
    QChar peek() const { return atEnd() ? QChar() : text[pos]; }
    void skipSpaces()
    {
        while (!atEnd() && text[pos].isSpace())
            ++pos;
    }
    // Takes as many ASCII digits as allowed, then stops: "1230" with a limit of 2 gives 12 and
    // leaves "30" for the next specifier. On failure the value is left untouched. Callers ask for
    // at most 6 digits, so the int cannot overflow.
    bool readNumber(int minDigits, int maxDigits, int &value)
    {
        qsizetype i = pos;
        int v = 0, n = 0;
        while (i < text.size() && n < maxDigits && text[i] >= u'0' && text[i] <= u'9') {
            v = v * 10 + (text[i].unicode() - u'0');
            ++i;
            ++n;
        }
        if (n < minDigits)
            return false;
        pos = i;
        value = v;
        return true;
    }
    // The longest of the names that the text continues with, ignoring case.
    int readName(const QStringList &a, const QStringList &b)
    {
        // The index means the same in both lists, so long and short names give the same weekday or
        // month. With no match the result is -1 and the position does not move.
        int best = -1;
        qsizetype bestLength = 0;
        for (const QStringList *names : {&a, &b}) {
            for (int i = 0; i < names->size(); ++i) {
                const QString &name = names->at(i);
                // An empty name would match everywhere, so it is skipped. Preferring the longer
                // name makes "Monday" be read whole; stopping at "Mon" would leave "day" to spoil
                // the rest of the parse.
                if (name.isEmpty() || name.size() <= bestLength)
                    continue;
                if (text.mid(pos).startsWith(name, Qt::CaseInsensitive)) {
                    best = i;
                    bestLength = name.size();
                }
            }
        }
        pos += bestLength;
        return best;
    }
    // +hhmm, +hh:mm or +hh
    bool readOffset(int &seconds)
    {
        if (atEnd() || (peek() != u'+' && peek() != u'-'))
            return false;
        const qsizetype start = pos;
        const bool negative = text[pos++] == u'-';
        int hours = 0, minutes = 0;
        // The hour needs exactly two digits; when they are missing, the sign is given back as
        // well.
        if (!readNumber(2, 2, hours)) {
            pos = start;
            return false;
        }
        if (peek() == u':')
            ++pos;
        if (!readNumber(2, 2, minutes))
            minutes = 0;
        // The same limits as in readWrittenForm(), so both ways of parsing accept the same
        // offsets.
        if (hours > 14 || minutes > 59) {
            pos = start;
            return false;
        }
        // Seconds east of UTC: "-01:30" gives -5400.
        seconds = (negative ? -1 : 1) * (hours * 3600 + minutes * 60);
        return true;
    }
};

// Starts as midnight on 1 January 2001, which supplies whatever the format does not name: "10:30"
// read with "%H:%M" becomes 2001-01-01 10:30. When a specifier appears twice, the later value
// wins. Values are raw until parseWithZone() checks them.
struct ParsedFields {
    int year = 2001, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfYear = 0; // 0 = not given
    // Decides between two ways of giving a date: once a month or day has been read, dayOfYear is
    // ignored.
    bool monthOrDayGiven = false;
    int pm = -1; // -1 not given, 0 AM, 1 PM
    std::optional<QTimeZone> zone;
};

// Takes the longest run of characters that can belong to a zone name and tries it in order as GMT
// or UTC with an optional offset, as Z, as a zone id, and as an abbreviation of the default zone.
// The cursor moves only if one of them fits.
std::optional<QTimeZone> readZoneName(Cursor &c)
{
    qsizetype end = c.pos;
    while (end < c.text.size()) {
        const QChar ch = c.text[end];
        if (!(ch.isLetterOrNumber() || ch == u'/' || ch == u'_' || ch == u'+' || ch == u'-' || ch == u':'))
            break;
        ++end;
    }
    const QString token = c.text.mid(c.pos, end - c.pos).toString();
    if (token.isEmpty())
        return std::nullopt;
    std::optional<QTimeZone> zone;
    for (const QString &prefix : {QStringLiteral("GMT"), QStringLiteral("UTC")}) {
        if (!token.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (token.size() == prefix.size()) {
            zone = QTimeZone::utc();
        } else {
            Cursor offset{QStringView(token), prefix.size()};
            int seconds = 0;
            // The offset must use up the whole token: "GMT+0100" gives 3600. "GMT+0" lacks the
            // second digit, so it falls through to the id lookup below.
            if (offset.readOffset(seconds) && offset.atEnd())
                zone = seconds == 0 ? QTimeZone::utc() : QTimeZone(seconds);
        }
    }
    if (!zone && token == u"Z")
        zone = QTimeZone::utc();
    if (!zone && QTimeZone::isTimeZoneIdAvailable(token.toUtf8()))
        zone = QTimeZone(token.toUtf8());
    if (!zone) {
        // The default zone by its own abbreviations.
        const QTimeZone local = CalendarDate::defaultTimeZone();
        const QDateTime now = Clock::shared().now();
        // Two instants half a year apart catch both the standard and the summer abbreviation, such
        // as CET and CEST. The result is the whole zone, not the single offset that the
        // abbreviation stands for.
        for (const QDateTime &when : {now, now.addMonths(6)}) {
            if (local.abbreviation(when) == token)
                zone = local;
        }
    }
    if (zone)
        c.pos = end;
    return zone;
}

// Walks the format and the text side by side and gives up at the first mismatch. By then the
// cursor may have moved and some fields may be set, so a caller must discard both on false. Digits
// are read here without a range check, apart from a day of the year of 0.
bool parseFormat(Cursor &c, QStringView format, const CalendarLocale &locale, ParsedFields &f, int depth)
{
    if (depth > MaxFormatDepth)
        return false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar fc = format[i];
        // A percent sign that ends the format has no specifier and is matched as an ordinary
        // character.
        if (fc != u'%' || i + 1 == format.size()) {
            if (fc.isSpace()) {
                // White space in the format matches any run of spaces in the text, including none.
                c.skipSpaces();
                continue;
            }
            if (c.peek() != fc)
                return false;
            ++c.pos;
            continue;
        }
        const QChar spec = format[++i];
        int value = 0;
        switch (spec.unicode()) {
        case u'%':
            if (c.peek() != u'%')
                return false;
            ++c.pos;
            break;
        case u'a':
        case u'A':
            // The text must hold a weekday name, but which one is not compared with the date.
            if (c.readName(locale.weekdayNames, locale.shortWeekdayNames) < 0)
                return false;
            break;
        case u'b':
        case u'B':
            value = c.readName(locale.monthNames, locale.shortMonthNames);
            if (value < 0)
                return false;
            f.month = value + 1;
            f.monthOrDayGiven = true;
            break;
        case u'c':
            // The locale's format is parsed in place with the same cursor and fields, one level
            // deeper.
            if (!parseFormat(c, locale.dateTimeFormat, locale, f, depth + 1))
                return false;
            break;
        case u'x':
            if (!parseFormat(c, locale.dateFormat, locale, f, depth + 1))
                return false;
            break;
        case u'X':
            if (!parseFormat(c, locale.timeFormat, locale, f, depth + 1))
                return false;
            break;
        case u'e':
            c.skipSpaces();
            [[fallthrough]];
        case u'd':
            if (!c.readNumber(1, 2, f.day))
                return false;
            f.monthOrDayGiven = true;
            break;
        case u'F':
            // Read as a whole number of milliseconds, so "5" means 5 ms and not half a second; the
            // writer pads to three digits.
            if (!c.readNumber(1, 3, f.msec))
                return false;
            break;
        case u'H':
        case u'I':
            // Both hour specifiers store the raw number. The 12-hour correction waits until the
            // whole text is read, because %p may come before or after the hour.
            if (!c.readNumber(1, 2, f.hour))
                return false;
            break;
        case u'j':
            // Zero is refused because dayOfYear uses it to mean "not given".
            if (!c.readNumber(1, 3, f.dayOfYear) || f.dayOfYear == 0)
                return false;
            break;
        case u'm':
            if (!c.readNumber(1, 2, f.month))
                return false;
            f.monthOrDayGiven = true;
            break;
        case u'M':
            if (!c.readNumber(1, 2, f.minute))
                return false;
            break;
        case u'p':
            // The list holds the morning name first, so the index is directly the value that pm
            // expects.
            value = c.readName(locale.amPmDesignations, {});
            if (value < 0)
                return false;
            f.pm = value;
            break;
        case u'S':
            if (!c.readNumber(1, 2, f.second))
                return false;
            break;
        case u'w':
            // The digit is consumed to keep the text in step; the date itself determines the
            // weekday.
            if (!c.readNumber(1, 1, value))
                return false;
            break;
        case u'y':
            if (!c.readNumber(1, 2, value))
                return false;
            // Two digits are spread around the century: 68 gives 2068 and 69 gives 1969.
            f.year = value < 69 ? 2000 + value : 1900 + value;
            break;
        case u'Y': {
            // The sign is handled here because readNumber() takes digits only. "-0044" gives -44,
            // which QDate reads as 44 BC.
            const bool negative = c.peek() == u'-';
            if (negative)
                ++c.pos;
            if (!c.readNumber(1, 6, f.year))
                return false;
            if (negative)
                f.year = -f.year;
            break;
        }
        case u'z': {
            int seconds = 0;
            if (c.peek() == u'Z') {
                ++c.pos;
            } else if (!c.readOffset(seconds)) {
                return false;
            }
            f.zone = offsetZone(seconds);
            break;
        }
        case u'Z':
            f.zone = readZoneName(c);
            if (!f.zone)
                return false;
            break;
        default:
            // An unknown specifier stands for itself.
            if (c.peek() != u'%' || c.pos + 1 >= c.text.size() || c.text[c.pos + 1] != spec)
                return false;
            c.pos += 2;
            break;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

const CalendarLocale &CalendarLocale::english()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CalendarLocale &locale = *new CalendarLocale{
        {QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
         QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday")},
        {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
         QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")},
        {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"), QStringLiteral("April"),
         QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July"), QStringLiteral("August"),
         QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"),
         QStringLiteral("December")},
        {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
         QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
         QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")},
        {QStringLiteral("AM"), QStringLiteral("PM")},
        QStringLiteral("%m/%d/%y"),
        QStringLiteral("%H:%M:%S"),
        QStringLiteral("%X %x"),
    };
    return locale;
}

CalendarLocale CalendarLocale::fromLocale(const QLocale &qlocale)
{
    // Starting from the English set gives the lists their 7 and 12 entries, which the indexed
    // writes below need. The date and time formats are not replaced and stay as in English.
    CalendarLocale locale = english();
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i; // Qt counts Monday = 1 .. Sunday = 7
        locale.weekdayNames[i] = qlocale.dayName(qtDay, QLocale::LongFormat);
        locale.shortWeekdayNames[i] = qlocale.dayName(qtDay, QLocale::ShortFormat);
    }
    for (int i = 0; i < 12; ++i) {
        locale.monthNames[i] = qlocale.monthName(i + 1, QLocale::LongFormat);
        locale.shortMonthNames[i] = qlocale.monthName(i + 1, QLocale::ShortFormat);
    }
    locale.amPmDesignations = {qlocale.amText(), qlocale.pmText()};
    return locale;
}

CalendarLocale CalendarLocale::fromUserDefaults(const UserDefaults &defaults)
{
    // English values are the base; each default found replaces one entry and leaves the others
    // alone.
    CalendarLocale locale = english();
    const auto names = [&defaults](const char *key, qsizetype count, QStringList &into) {
        const QStringList value = defaults.stringArrayForKey(QString::fromLatin1(key));
        // Names are picked by weekday or month index, so a list of the wrong length would shift or
        // lose names; it is ignored as a whole.
        if (value.size() == count)
            into = value;
    };
    names("NSWeekDayNameArray", 7, locale.weekdayNames);
    names("NSShortWeekDayNameArray", 7, locale.shortWeekdayNames);
    names("NSMonthNameArray", 12, locale.monthNames);
    names("NSShortMonthNameArray", 12, locale.shortMonthNames);
    names("NSAMPMDesignation", 2, locale.amPmDesignations);
    const auto format = [&defaults](const char *key, QString &into) {
        const QString value = defaults.stringForKey(QString::fromLatin1(key));
        // An empty format would make dates print as nothing, so the English one stays.
        if (!value.isEmpty())
            into = value;
    };
    format("NSShortDateFormatString", locale.dateFormat);
    format("NSTimeFormatString", locale.timeFormat);
    format("NSTimeDateFormatString", locale.dateTimeFormat);
    return locale;
}

// ---------------------------------------------------------------------------

namespace {

// The wall clock a date shows, taken apart once.
struct WallClock {
    qint64 year = 0; // as QDate counts: no year 0, 1 BC is -1
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    int weekday = 0; // Sunday 0
    // Counted from 1 for the first of January; 0 only when there is no date.
    int yearDay = 0;
    // Seconds east of UTC in force at this instant, daylight saving included.
    int offset = 0;
};

WallClock wallClockOf(const QDateTime &local)
{
    WallClock w;
    const QDate date = local.date();
    const QTime time = local.time();
    int year = 0;
    date.getDate(&year, &w.month, &w.day);
    w.year = year;
    w.hour = time.hour();
    w.minute = time.minute();
    w.second = time.second();
    w.msec = time.msec();
    // Qt numbers Sunday 7; the remainder makes it 0, which is its index in the name lists.
    w.weekday = date.dayOfWeek() % 7;
    w.yearDay = date.dayOfYear();
    w.offset = local.offsetFromUtc();
    return w;
}

} // namespace

// While valid is false every number is zero, and this is what the accessors return for an unusable
// date.
struct CalendarDate::Fields : WallClock {
    bool valid = false;
    QDateTime local;
};

CalendarDate::CalendarDate() : CalendarDate(0, defaultTimeZone()) {}

// The seconds are stored unchecked: NaN or a huge value makes a date that isValid() rejects. The
// zone is replaced by the default if it is invalid.
CalendarDate::CalendarDate(double seconds, const QTimeZone &zone)
    : m_seconds(seconds), m_timeZone(validZone(zone)), m_calendarFormat(DefaultCalendarFormat)
{
}

CalendarDate CalendarDate::calendarDate()
{
    const QDateTime now = Clock::shared().now();
    // An invalid clock reading becomes NaN, so the date reports itself invalid and does not pass
    // for the reference date.
    const double seconds = now.isValid() ? double(now.toMSecsSinceEpoch()) / 1000.0 - ReferenceDateSince1970
                                         : std::nan("");
    return CalendarDate(seconds, defaultTimeZone());
}

CalendarDate CalendarDate::dateWithTimeIntervalSinceReferenceDate(double seconds)
{
    return CalendarDate(seconds, defaultTimeZone());
}

CalendarDate CalendarDate::dateWithTimeIntervalSinceReferenceDate(double seconds, const QTimeZone &zone)
{
    return CalendarDate(seconds, zone);
}

CalendarDate CalendarDate::dateWithTimeIntervalSince1970(double seconds)
{
    // Stored seconds count from the reference date, so the distance between the two epochs is
    // taken off.
    return CalendarDate(seconds - ReferenceDateSince1970, defaultTimeZone());
}

CalendarDate CalendarDate::dateWithTimeIntervalSince1970(double seconds, const QTimeZone &zone)
{
    return CalendarDate(seconds - ReferenceDateSince1970, zone);
}

CalendarDate CalendarDate::fromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return CalendarDate(std::nan(""), defaultTimeZone());
    // The date keeps the zone of the given time, not the default one.
    return CalendarDate(double(dateTime.toMSecsSinceEpoch()) / 1000.0 - ReferenceDateSince1970,
                        dateTime.timeZone());
}

namespace {

// Whole milliseconds since 1970 and the rest below a millisecond, computed
// without overflow and without letting 0.3 s turn into 299 ms.
qint64 splitMilliseconds(double secondsSinceReference, double *residue = nullptr)
{
    // Rounding down keeps the fraction at zero or above for earlier instants too: -0.3 splits into
    // -1 and 0.7, hence 700 ms of the second before.
    const double whole = std::floor(secondsSinceReference);
    const double fraction = secondsSinceReference - whole;
    // Rounding to microseconds first absorbs binary error: 100.3 leaves a fraction of
    // 0.29999999999999716, which cut directly would give 299 ms and here gives 300. A fraction
    // just under one second may give 1000, which carries into the next second in the sum below and
    // makes the residue slightly negative.
    const qint64 millis = qint64(std::llround(fraction * 1e6)) / 1000;
    if (residue)
        *residue = fraction - double(millis) / 1000.0;
    // The casts need a finite value of bounded size, so every caller checks the date's validity
    // first.
    return (qint64(whole) + qint64(CalendarDate::ReferenceDateSince1970)) * 1000 + millis;
}

// The instant of a wall-clock time; a time that a daylight-saving change
// skips is taken as the same time an hour later.
std::optional<double> instantOf(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // Impossible values such as 30 February, year 0 or 24:00 are refused and not rolled over into
    // a neighbouring day.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime dt(date, time, zone);
    if (!dt.isValid())
        dt = QDateTime(date, time.addSecs(3600), zone);
    if (!dt.isValid())
        return std::nullopt;
    return double(dt.toMSecsSinceEpoch()) / 1000.0 - CalendarDate::ReferenceDateSince1970;
}

} // namespace

CalendarDate CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(int year, int month, int day, int hour,
                                                                        int minute, int second,
                                                                        const QTimeZone &zone)
{
    const QTimeZone z = validZone(zone);
    const std::optional<double> seconds = instantOf(QDate(year, month, day), QTime(hour, minute, second), z);
    // Fields that name no real moment give an invalid date, not an error; it still carries the
    // zone.
    return CalendarDate(seconds.value_or(std::nan("")), z);
}

std::optional<CalendarDate> CalendarDate::dateWithStringCalendarFormat(QStringView text, const QString &format,
                                                                       const CalendarLocale &locale)
{
    // The null pointer says that the caller gave no zone, which differs from giving an invalid one
    // only in when the default is looked up.
    return parseWithZone(text, format, locale, nullptr);
}

std::optional<CalendarDate> CalendarDate::dateWithStringCalendarFormat(QStringView text, const QString &format,
                                                                       const CalendarLocale &locale,
                                                                       const QTimeZone &zone)
{
    return parseWithZone(text, format, locale, &zone);
}

namespace {

// "2026-12-14 02:55:00 +0100" for "%Y-%m-%d %H:%M:%S %z", the form the native
// format writes a date in (one a row): read without the general parser. False
// for anything else, which the general parser then reads.
bool readWrittenForm(QStringView text, const QString &format, ParsedFields &f, int &offset)
{
    static const QString written = QStringLiteral("%Y-%m-%d %H:%M:%S %z");
    // The exact length makes every index below valid, and it also leaves text with surrounding
    // spaces to the general parser.
    if (text.size() != 25 || format != written)
        return false;
    // A "d" stands for a digit and an "s" for a sign; other characters must match themselves. The
    // positions used further down are counted from this string, so both must change together.
    static constexpr char shape[] = "dddd-dd-dd dd:dd:dd sdddd";
    int digits[25];
    for (qsizetype i = 0; i < 25; ++i) {
        const char16_t ch = text[i].unicode();
        if (shape[i] == 'd') {
            if (ch < u'0' || ch > u'9')
                return false;
            digits[i] = ch - u'0';
        } else if (shape[i] == 's') {
            if (ch != u'+' && ch != u'-')
                return false;
        } else if (ch != char16_t(shape[i])) {
            return false;
        }
    }
    const auto two = [&digits](int at) { return digits[at] * 10 + digits[at + 1]; };
    const int hours = two(21), minutes = two(23);
    // This is the last way to fail, and the fields have not been touched yet, so the general
    // parser still starts from their defaults.
    if (hours > 14 || minutes > 59)
        return false;
    f.year = digits[0] * 1000 + digits[1] * 100 + two(2);
    f.month = two(5);
    f.day = two(8);
    f.hour = two(11);
    f.minute = two(14);
    f.second = two(17);
    f.monthOrDayGiven = true;
    // "+0100" gives 3600 and "-0130" gives -5400.
    offset = (text[20] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    f.zone = offsetZone(offset);
    return true;
}

} // namespace

// A null zone is the default zone, looked up only when the text names none.
std::optional<CalendarDate> CalendarDate::parseWithZone(QStringView text, const QString &format,
                                                        const CalendarLocale &locale, const QTimeZone *zone)
{
    ParsedFields f;
    int offset = 0;
    const bool written = readWrittenForm(text, format, f, offset);
    if (!written) {
        Cursor c{text, 0};
        c.skipSpaces();
        if (!parseFormat(c, format, locale, f, 0))
            return std::nullopt;
        c.skipSpaces();
        // The whole text has to be used up; anything left over apart from spaces is a mismatch.
        if (!c.atEnd())
            return std::nullopt;
    }
    if (f.pm >= 0) {
        // With an AM or PM mark the hour must be from 1 to 12. Taking it modulo 12 then turns 12
        // AM into 0, 12 PM into 12 and 3 PM into 15.
        if (f.hour < 1 || f.hour > 12)
            return std::nullopt;
        f.hour = f.hour % 12 + (f.pm == 1 ? 12 : 0);
    }
    // Runs after the 12-hour correction, and for both parsers. It matters most for the arithmetic
    // path below, which would let an hour of 25 spill into the next day.
    if (f.hour > 23 || f.minute > 59 || f.second > 59 || f.msec > 999)
        return std::nullopt;
    QDate date;
    if (f.dayOfYear > 0 && !f.monthOrDayGiven) {
        const QDate first(f.year, 1, 1);
        // Day 366 is refused in a year of 365 days. Otherwise day 60 is 29 February in 2024 and 1
        // March in 2023.
        if (!first.isValid() || f.dayOfYear > first.daysInYear())
            return std::nullopt;
        date = first.addDays(f.dayOfYear - 1);
    } else {
        date = QDate(f.year, f.month, f.day);
    }
    // A zone named in the text wins over the caller's, which wins over the default.
    const QTimeZone z = f.zone ? *f.zone : zone ? validZone(*zone) : defaultTimeZone();
    std::optional<double> seconds;
    if (written) {
        // A fixed offset has no gaps or repeated hours to resolve.
        if (date.isValid()) {
            constexpr qint64 UnixEpochJulianDay = 2440588;
            // The offset is subtracted because zones east of UTC are ahead: 02:55 at +0100 is
            // 01:55 UTC, that is 10500 - 3600 = 6900 seconds into the day.
            const qint64 unix = (date.toJulianDay() - UnixEpochJulianDay) * 86400 + f.hour * 3600 + f.minute * 60
                + f.second - offset;
            seconds = double(unix) - ReferenceDateSince1970;
        }
    } else {
        seconds = instantOf(date, QTime(f.hour, f.minute, f.second, f.msec), z);
    }
    // An impossible date left the seconds empty on either path, and an instant beyond the
    // supported range is refused here as well.
    if (!seconds || std::abs(*seconds) > MaxTimeInterval)
        return std::nullopt;
    CalendarDate result(*seconds, z);
    // The date remembers the format it was read with, so description() writes it back in the same
    // layout.
    result.m_calendarFormat = format;
    return result;
}

QTimeZone CalendarDate::defaultTimeZone()
{
    const std::optional<QTimeZone> &zone = storedDefaultZone();
    return zone ? *zone : cachedSystemTimeZone();
}

void CalendarDate::systemTimeZoneDidChange()
{
    // Forces a new lookup in the calling thread. Other threads have their own cache and notice the
    // change at their next recheck, within about a second.
    systemZoneCache().valid = false;
}

void CalendarDate::setDefaultTimeZone(const QTimeZone &zone)
{
    // An invalid zone withdraws the chosen default, so the system's zone applies again. Dates made
    // earlier keep the zone they were given.
    if (zone.isValid())
        storedDefaultZone() = zone;
    else
        storedDefaultZone().reset();
}

bool CalendarDate::isValid() const
{
    return std::isfinite(m_seconds) && std::abs(m_seconds) <= MaxTimeInterval;
}

void CalendarDate::setTimeZone(const QTimeZone &zone)
{
    // Only the zone changes, not the instant, so the wall-clock fields and the text move with it.
    m_timeZone = validZone(zone);
}

QDateTime CalendarDate::toDateTime() const
{
    if (!isValid())
        return QDateTime();
    return fields().local;
}

// Nothing is cached: each call converts the instant again, and so does each accessor below.
CalendarDate::Fields CalendarDate::fields() const
{
    Fields f;
    if (!isValid())
        return f;
    f.local = QDateTime::fromMSecsSinceEpoch(splitMilliseconds(m_seconds), m_timeZone);
    if (!f.local.isValid())
        return f;
    // Assigns only the WallClock part and leaves local, set just above, as it is.
    static_cast<WallClock &>(f) = wallClockOf(f.local);
    f.valid = true;
    return f;
}

// For an invalid date this and the accessors below return 0. For the weekday 0 also means Sunday,
// so isValid() is needed to tell them apart. Years BC are negative.
int CalendarDate::yearOfCommonEra() const { return int(fields().year); }
int CalendarDate::monthOfYear() const { return fields().month; }
int CalendarDate::dayOfMonth() const { return fields().day; }
int CalendarDate::dayOfWeek() const { return fields().weekday; }
int CalendarDate::dayOfYear() const { return fields().yearDay; }
int CalendarDate::hourOfDay() const { return fields().hour; }
int CalendarDate::minuteOfHour() const { return fields().minute; }
int CalendarDate::secondOfMinute() const { return fields().second; }
int CalendarDate::secondsFromGMT() const { return fields().offset; }

QString CalendarDate::description() const
{
    return descriptionWithCalendarFormat(m_calendarFormat);
}

namespace {

qint64 floorDivide(qint64 a, qint64 b)
{
    // Integer division in C++ rounds towards zero, which would put instants just before 1970 on
    // day 0; here -1 divided by 86400000 gives -1. The divisor must not be zero.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date (year 0 = 1 BC).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end.
    y -= m <= 2;
    const qint64 era = floorDivide(y, 400);
    const qint64 yoe = y - era * 400;
    // The expression with 153 gives the days before a month counted from March: 0 for March, 31
    // for April, 61 for May.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The calendar repeats every 400 years, or 146097 days. The final number moves the origin to
    // 1970: for 1970-01-01 the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// A fixed offset needs no QDateTime: making one with a zone allocates, and
// each of its date parts walks the calendar again. Every date a file holds
// has such a zone, so this is what a save pays for each.
std::optional<WallClock> wallClockAtFixedOffset(qint64 msecsSinceEpoch, const QTimeZone &zone)
{
    // Dates read from one file share a few zone objects (one per offset): their answers are kept.
    struct Known {
        QTimeZone zone;
        bool fixed = false;
        int offset = 0;
    };
    // Few enough for a plain search; when a ninth zone turns up, the slots are overwritten in
    // turn.
    constexpr int KnownZones = 8;
    thread_local Known known[KnownZones];
    thread_local int nextToReplace = 0;
    const Known *entry = nullptr;
    for (const Known &k : known) {
        if (k.zone == zone) {
            entry = &k;
            break;
        }
    }
    if (!entry) {
        Known &k = known[nextToReplace];
        nextToReplace = (nextToReplace + 1) % KnownZones;
        k.zone = zone;
        // Zones that are no fixed offset are remembered as well, so the test on the id is spared
        // for them too.
        k.fixed = isOffsetZone(zone);
        // The offset never varies in such a zone, so any instant serves to ask for it.
        k.offset = k.fixed ? zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) : 0;
        entry = &k;
    }
    if (!entry->fixed)
        return std::nullopt;
    const qint64 offset = entry->offset;
    // The shifted count is treated as if it were UTC from here on, so the fields come out in local
    // time.
    const qint64 local = msecsSinceEpoch + offset * 1000;
    // Rounding down keeps the time within the day between 0 and 86399999 ms, also before 1970.
    const qint64 days = floorDivide(local, 86400000);
    const qint64 inDay = local - days * 86400000;
    WallClock w;
    w.offset = int(offset);
    w.hour = int(inDay / 3600000);
    w.minute = int(inDay / 60000 % 60);
    w.second = int(inDay / 1000 % 60);
    w.msec = int(inDay % 1000);
    // Day 0, 1 January 1970, was a Thursday, hence the 4. Day -1 gives 3, Wednesday, and day 4
    // gives 8 - 7 = 1, Monday.
    w.weekday = int(days + 4 - floorDivide(days + 4, 7) * 7);
    // Civil from days (proleptic Gregorian), as QDate counts it.
    const qint64 z = days + 719468;
    const qint64 era = floorDivide(z, 146097);
    const qint64 doe = z - era * 146097;
    // Leap days are taken out before dividing by 365, which gives a year from 0 to 399 within its
    // cycle. For day 0, doe is 135080, so this is 134991 / 365 = 369.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    w.day = int(doy - (153 * mp + 2) / 5 + 1);
    // Months run from March as 0, so 10 and 11 are January and February; the line below gives
    // those two the following calendar year. Day 0 has mp 10 and year 369 + 1600 + 1 = 1970.
    w.month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (w.month <= 2);
    // Must come before the year is renumbered below, because daysFromCivil() counts with a year 0.
    w.yearDay = int(days - daysFromCivil(year, 1, 1) + 1);
    // QDate has no year 0, so 0 becomes -1 for 1 BC; both ways of making a WallClock then agree.
    w.year = year <= 0 ? year - 1 : year;
    return w;
}

// `local` is only read for the name of a zone that is no fixed offset.
void appendFormatted(DescriptionText &out, QStringView format, const CalendarLocale &locale, const WallClock &w,
                     const QDateTime &local, const QTimeZone &zone, int depth)
{
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar fc = format[i];
        // A percent sign at the very end is written as it stands, just as the parser expects it.
        if (fc != u'%' || i + 1 == format.size()) {
            out += fc;
            continue;
        }
        const QChar spec = format[++i];
        switch (spec.unicode()) {
        case u'%': out += u'%'; break;
        case u'a': out += nameAt(locale.shortWeekdayNames, w.weekday); break;
        case u'A': out += nameAt(locale.weekdayNames, w.weekday); break;
        case u'b': out += nameAt(locale.shortMonthNames, w.month - 1); break;
        case u'B': out += nameAt(locale.monthNames, w.month - 1); break;
        case u'c':
        case u'x':
        case u'X':
            if (depth < MaxFormatDepth) {
                const QString &inner = spec == u'c' ? locale.dateTimeFormat
                                       : spec == u'x' ? locale.dateFormat
                                                      : locale.timeFormat;
                appendFormatted(out, inner, locale, w, local, zone, depth + 1);
            }
            break;
        case u'd': appendPadded(out, w.day, 2); break;
        // Written without padding, so the 5th is "5".
        case u'e': out += QString::number(w.day); break;
        case u'F': appendPadded(out, w.msec, 3); break;
        case u'H': appendPadded(out, w.hour, 2); break;
        // Midnight and noon both show as 12; 13 shows as 01.
        case u'I': appendPadded(out, w.hour % 12 == 0 ? 12 : w.hour % 12, 2); break;
        case u'j': appendPadded(out, w.yearDay, 3); break;
        case u'm': appendPadded(out, w.month, 2); break;
        case u'M': appendPadded(out, w.minute, 2); break;
        case u'p': out += nameAt(locale.amPmDesignations, w.hour < 12 ? 0 : 1); break;
        case u'S': appendPadded(out, w.second, 2); break;
        case u'w': out += QString::number(w.weekday); break;
        // Keeps the result between 0 and 99 for years BC: -44 gives 56, with no minus sign.
        case u'y': appendPadded(out, ((w.year % 100) + 100) % 100, 2); break;
        case u'Y': appendPadded(out, w.year, 4); break;
        case u'z': appendOffset(out, w.offset, false); break;
        case u'Z':
            // The fixed-offset path passes an empty local time, and this test, the same one that
            // path uses, keeps the abbreviation lookup from reading it.
            if (isOffsetZone(zone))
            {
                if (w.offset == 0)
                    out += QLatin1String("GMT");
                else
                    appendOffset(out, w.offset, true);
            }
            else
                out += zone.abbreviation(local);
            break;
        default:
            out += u'%';
            out += spec;
            break;
        }
    }
}

} // namespace

QString CalendarDate::descriptionWithCalendarFormat(const QString &format, const CalendarLocale &locale) const
{
    // An invalid date has no text; the empty string also stands for a time QDateTime cannot
    // represent.
    if (!isValid())
        return QString();
    const qint64 msecs = splitMilliseconds(m_seconds);
    DescriptionText out;
    // Empty for zones whose offset varies; those go through QDateTime below, which finds the
    // offset for this instant.
    if (const std::optional<WallClock> w = wallClockAtFixedOffset(msecs, m_timeZone)) {
        appendFormatted(out, format, locale, *w, QDateTime(), m_timeZone, 0);
        return out.toString();
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, m_timeZone);
    if (!local.isValid())
        return QString();
    appendFormatted(out, format, locale, wallClockOf(local), local, m_timeZone, 0);
    return out.toString();
}

CalendarDate CalendarDate::dateByAddingYearsMonthsDaysHoursMinutesSeconds(int years, int months, int days, int hours,
                                                                         int minutes, int seconds) const
{
    const Fields f = fields();
    CalendarDate result = *this;
    // An invalid date comes back unchanged, and therefore still invalid.
    if (!f.valid)
        return result;
    const QDate date = f.local.date();
    // Months counted from January of year 0 of a calendar with a year 0;
    // QDate has none, so the years before 1 are shifted by one.
    const auto toLinear = [](int year) { return qint64(year < 1 ? year + 1 : year); };
    const qint64 monthIndex = toLinear(date.year()) * 12 + (date.month() - 1) + qint64(years) * 12 + months;
    // Rounds down for negative counts so that the month stays from 1 to 12: index -1 gives year -1
    // and month 12.
    qint64 linearYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int month = int(monthIndex - linearYear * 12) + 1;
    // Checked before the year is narrowed to int; a result this far out becomes an invalid date.
    if (linearYear > 400000 || linearYear < -400000) {
        result.m_seconds = std::nan("");
        return result;
    }
    const int year = int(linearYear < 1 ? linearYear - 1 : linearYear);
    // The day is added from the first of the month, so one that the month lacks runs on: 31
    // January plus one month is 3 March, or 2 March in a leap year.
    const QDate moved = QDate(year, month, 1).addDays(qint64(date.day()) - 1 + days);
    double residue = 0;
    // instantOf() works in whole milliseconds, so the finer rest is saved here and added back to
    // the result.
    splitMilliseconds(m_seconds, &residue);
    // Years, months and days move the calendar date and keep the wall-clock time, so noon plus one
    // day is noon even across a daylight-saving change.
    const std::optional<double> wall = instantOf(moved, f.local.time(), m_timeZone);
    if (!wall) {
        result.m_seconds = std::nan("");
        return result;
    }
    // Hours, minutes and seconds are added as elapsed time after the calendar step, so 24 hours
    // across such a change can show another hour. The 64-bit products keep large arguments from
    // overflowing.
    result.m_seconds = *wall + residue + double(qint64(hours) * 3600 + qint64(minutes) * 60 + seconds);
    return result;
}

CalendarDate CalendarDate::dateByAddingTimeInterval(double seconds) const
{
    CalendarDate result = *this;
    // No range check is made here: NaN stays NaN, and a sum that grows too large is caught by
    // isValid() when the date is used.
    result.m_seconds += seconds;
    return result;
}

int CalendarDate::compare(const CalendarDate &other) const
{
    const bool valid = isValid(), otherValid = other.isValid();
    // Invalid dates are equal to each other and come before all valid ones. Without this, NaN
    // would compare as equal to everything and upset sorting.
    if (!valid || !otherValid)
        return valid == otherValid ? 0 : valid ? 1 : -1;
    // Only the instant counts: dates with different zones or formats are equal when their seconds
    // are.
    return m_seconds < other.m_seconds ? -1 : m_seconds > other.m_seconds ? 1 : 0;
}

} // namespace platform
