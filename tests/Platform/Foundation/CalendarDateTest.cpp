/*
 * Checks CalendarDate as an instant together with the zone it is seen in: formatting, parsing,
 * calendar arithmetic, comparison and conversion to and from Qt types. Many table rows vary one
 * instant, kUnix, so their expected values are that number plus or minus some seconds. The fixture
 * sets the default zone to UTC and clears it afterwards, because text without an offset is read in
 * that shared default. Two tests compare separate routes to one answer: the short parser with the
 * general one, and fixed-offset descriptions with QDateTime.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>

using platform::CalendarDate;
using platform::CalendarLocale;

namespace {

class CalendarDateTest : public ::testing::Test {
protected:
    // Without this, rows that name no zone would depend on the zone of the machine running the
    // tests. The invalid QTimeZone passed in TearDown removes the setting again.
    void SetUp() override { CalendarDate::setDefaultTimeZone(QTimeZone::utc()); }
    void TearDown() override { CalendarDate::setDefaultTimeZone(QTimeZone()); }

    static QTimeZone zone(const char *id) { return QTimeZone(QByteArray(id)); }
    // 2024-03-05 14:07:09.250 GMT, a Tuesday
    static constexpr double kUnix = 1709647629.25;
};

// Converts to std::string so that a failed comparison prints readable text and plain C strings can
// be compared directly.
std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST_F(CalendarDateTest, FormatTable)
{
    struct Case {
        const char *zone; // "" = GMT; "+hhmm" = a bare offset
        const char *format;
        const char *expected;
    };
    // Every row shows the same instant, so only zone and format change the text. An unknown
    // directive such as %q and a lone % at the end are copied as they are, while %% gives one %.
    // Kiritimati, 14 hours ahead, is already at 04:07 on the 6th.
    const Case cases[] = {
        {"", "%Y-%m-%d %H:%M:%S %z", "2024-03-05 14:07:09 +0000"},
        {"", "%a %A %b %B", "Tue Tuesday Mar March"},
        {"", "%d|%e|%j|%w|%y|%m", "05|5|065|2|24|03"},
        {"", "%I:%M %p", "02:07 PM"},
        {"", "%H:%M:%S.%F", "14:07:09.250"},
        {"", "%x|%X", "03/05/24|14:07:09"},
        {"", "%c", "14:07:09 03/05/24"},
        {"", "%Z", "GMT"},
        {"", "100%% %q%", "100% %q%"},
        {"+0100", "%Y-%m-%d %H:%M:%S %z %Z", "2024-03-05 15:07:09 +0100 GMT+0100"},
        {"-0330", "%H:%M %z %Z", "10:37 -0330 GMT-0330"},
        {"Asia/Kolkata", "%Y-%m-%d %H:%M:%S %z", "2024-03-05 19:37:09 +0530"},
        {"America/New_York", "%A %I:%M:%S %p %z", "Tuesday 09:07:09 AM -0500"},
        {"Pacific/Kiritimati", "%Y-%m-%d %H:%M %z", "2024-03-06 04:07 +1400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.format);
        QTimeZone z = QTimeZone::utc();
        if (c.zone[0] == '+' || c.zone[0] == '-') {
            // The digits are hhmm, not a count of minutes. For "-0330" atoi gives 330, which
            // splits into 3 hours and 30 minutes, 12600 seconds, and the sign makes it -12600.
            const int v = std::atoi(c.zone + 1);
            z = QTimeZone((c.zone[0] == '-' ? -1 : 1) * ((v / 100) * 3600 + (v % 100) * 60));
        } else if (c.zone[0]) {
            z = zone(c.zone);
        }
        ASSERT_TRUE(z.isValid());
        const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(kUnix, z);
        EXPECT_EQ(text(d.descriptionWithCalendarFormat(QString::fromLatin1(c.format))), c.expected);
    }
    // A zone with its own name uses it for %Z.
    const CalendarDate ny = CalendarDate::dateWithTimeIntervalSince1970(kUnix, zone("America/New_York"));
    // Checked only for being non-empty, since the abbreviation Qt gives a named zone can depend on
    // the platform's zone data.
    EXPECT_FALSE(ny.descriptionWithCalendarFormat(QStringLiteral("%Z")).isEmpty());
    // Names from another language.
    const CalendarLocale german = CalendarLocale::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    // %e writes the day without a leading zero, where %d would give "05".
    EXPECT_EQ(text(ny.descriptionWithCalendarFormat(QStringLiteral("%A %e. %B"), german)), "Dienstag 5. März");
}

TEST_F(CalendarDateTest, ParseTable)
{
    struct Case {
        const char *text;
        const char *format;
        double unix;   // NAN: refused
        int offset;    // seconds from GMT of the parsed date's zone
    };
    const double refused = std::nan("");
    const char *const standard = "%Y-%m-%d %H:%M:%S %z";
    // Fields the format does not mention come from 2001-01-01 00:00:00, so "14:07" becomes
    // 978307200 plus 50820 seconds. Text without a fraction loses the .25 of kUnix, and a date
    // alone loses 50829.25, the time since midnight. A positive offset is subtracted: 14:07:09
    // +0100 is 3600 seconds earlier than the same time in GMT. Two-digit years turn over between
    // 68, read as 2068, and 69, read as 1969. Names match in any case, but impossible dates,
    // trailing text and a 60th second are refused.
    const Case cases[] = {
        {"2024-03-05 14:07:09 +0000", standard, kUnix - 0.25, 0},
        {"2024-03-05 14:07:09 +0100", standard, kUnix - 0.25 - 3600, 3600},
        {"2024-03-05 14:07:09 -0530", standard, kUnix - 0.25 + 19800, -19800},
        {"  2024-3-5 14:07:09 +01:00 ", standard, kUnix - 0.25 - 3600, 3600},
        {"2024-03-05 14:07:09.250", "%Y-%m-%d %H:%M:%S.%F", kUnix, 0},
        {"Tuesday, March 5, 2024", "%A, %B %e, %Y", kUnix - 50829.25, 0},
        {"tue, 5 mar 2024", "%a, %e %b %Y", kUnix - 50829.25, 0},
        {"5 Mar 24 2:07 pm", "%e %b %y %I:%M %p", kUnix - 9.25, 0},
        {"12:30 AM", "%I:%M %p", 978307200 + 1800, 0},
        {"065 2024", "%j %Y", kUnix - 50829.25, 0},
        {"03/05/24 14:07:09", "%x %X", kUnix - 0.25, 0},
        {"14:07:09 03/05/24", "%c", kUnix - 0.25, 0},
        {"2024-03-05 14:07:09 GMT+0100", "%Y-%m-%d %H:%M:%S %Z", kUnix - 0.25 - 3600, 3600},
        {"2024-03-05 14:07:09 Europe/Berlin", "%Y-%m-%d %H:%M:%S %Z", kUnix - 0.25 - 3600, 3600},
        {"2024-03-05 14:07:09 UTC", "%Y-%m-%d %H:%M:%S %Z", kUnix - 0.25, 0},
        {"14:07", "%H:%M", 978307200 + 14 * 3600 + 7 * 60, 0},
        {"50%", "%S%%", 978307200 + 50, 0},
        {"69", "%y", -31536000, 0},
        {"68", "%y", 3092601600, 0},
        {"2024-02-29", "%Y-%m-%d", 1709164800, 0},
        {"2023-02-29", "%Y-%m-%d", refused, 0},
        {"2024-13-01", "%Y-%m-%d", refused, 0},
        {"25:00", "%H:%M", refused, 0},
        {"13:00 PM", "%I:%M %p", refused, 0},
        {"12:00 XM", "%I:%M %p", refused, 0},
        {"2024-03-05x", "%Y-%m-%d", refused, 0},
        {"2024-03-05 14:07:09 +2500", standard, refused, 0},
        {"2024-03-05 14:07:09 +0160", standard, refused, 0},
        {"2024-03-05 24:07:09 +0000", standard, refused, 0},
        {"2024-03-05 14:07:60 +0000", standard, refused, 0},
        {"2023-02-29 14:07:09 +0000", standard, refused, 0},
        {"0000-01-01 00:00:00 +0000", standard, refused, 0},
        {"2024-03-05T14:07:09 +0000", standard, refused, 0},
        {"2024-02-29 23:59:59 +1400", standard, 1709164800 + 86399 - 50400, 50400},
        {"2024-03-05 14:07:09 Mars/Olympus", "%Y-%m-%d %H:%M:%S %Z", refused, 0},
        {"", standard, refused, 0},
        {"abc", "%Y", refused, 0},
        {"366 2023", "%j %Y", refused, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.format);
        const std::optional<CalendarDate> d =
            CalendarDate::dateWithStringCalendarFormat(QString::fromUtf8(c.text), QString::fromLatin1(c.format));
        // NaN never compares equal, not even to itself, so a refused row has to be recognised with
        // isnan.
        if (std::isnan(c.unix)) {
            EXPECT_FALSE(d.has_value());
            continue;
        }
        ASSERT_TRUE(d.has_value());
        EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), c.unix);
        EXPECT_EQ(d->secondsFromGMT(), c.offset);
        // A parsed date remembers the format it was read with, including when that format is not
        // the default one.
        EXPECT_EQ(text(d->calendarFormat()), c.format);
    }
}

// Dates in the form the native format writes are read by a shorter road;
// the general parser (reached here by a leading space) reads them alike.
TEST_F(CalendarDateTest, WrittenFormReadsAsTheGeneralParserReadsIt)
{
    for (const char *s : {"2024-03-05 14:07:09 +0100", "1904-01-01 00:00:00 +0000", "2100-12-31 23:59:59 -1200",
                          "0800-07-04 06:30:00 +0530", "1969-12-31 23:59:59 -0001", "9999-12-31 23:59:59 +1400",
                          "2024-02-30 10:00:00 +0000", "2024-03-05 14:07:09 +1500"}) {
        SCOPED_TRACE(s);
        const QString written = QString::fromLatin1(s);
        const auto quick = CalendarDate::dateWithStringCalendarFormat(written, CalendarDate::DefaultCalendarFormat);
        const auto general =
            CalendarDate::dateWithStringCalendarFormat(QLatin1Char(' ') + written, CalendarDate::DefaultCalendarFormat);
        // Only agreement is required here, so a row may be refused as long as both routes refuse
        // it. 2024-02-30 is such a row, and the loop then goes on, as there are no dates to
        // compare.
        ASSERT_EQ(quick.has_value(), general.has_value());
        if (!quick)
            continue;
        EXPECT_EQ(quick->timeIntervalSinceReferenceDate(), general->timeIntervalSinceReferenceDate());
        EXPECT_EQ(quick->timeZone(), general->timeZone());
        EXPECT_EQ(text(quick->description()), text(general->description()));
        EXPECT_EQ(text(quick->calendarFormat()), text(general->calendarFormat()));
    }
}

TEST_F(CalendarDateTest, TextRoundTripKeepsInstantAndOffset)
{
    for (const char *s : {"2024-03-05 14:07:09 +0100", "1904-01-01 00:00:00 +0000", "2100-12-31 23:59:59 -1200",
                          "0800-07-04 06:30:00 +0530"}) {
        const auto d = CalendarDate::dateWithStringCalendarFormat(QString::fromLatin1(s), CalendarDate::DefaultCalendarFormat);
        ASSERT_TRUE(d.has_value()) << s;
        // Formatting in the date's own offset must give back the exact input, so the offset has to
        // survive parsing and not be folded into GMT.
        EXPECT_EQ(text(d->description()), s);
    }
}

TEST_F(CalendarDateTest, SecondsSince1970AndReferenceDate)
{
    const CalendarDate epoch = CalendarDate::dateWithTimeIntervalSince1970(0, QTimeZone::utc());
    EXPECT_EQ(text(epoch.description()), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(epoch.timeIntervalSinceReferenceDate(), -978307200.0);
    // Seconds as file text: a decimal number made from the double, and back.
    using platform::DecimalNumber;
    EXPECT_EQ(DecimalNumber::fromDouble(epoch.timeIntervalSince1970()).toString().toStdString(), "0");
    EXPECT_EQ(DecimalNumber::fromDouble(epoch.timeIntervalSince1970() + 2082844800).toString().toStdString(),
              "2082844800");
    const double palm = DecimalNumber::fromString(u"2082844800").doubleValue();
    // The subtraction leaves -978307200, which is 1970-01-01 counted from the 2001 reference date.
    // It therefore has to equal epoch, although it was reached through decimal text.
    EXPECT_EQ(CalendarDate::dateWithTimeIntervalSinceReferenceDate(palm - 978307200 - 2082844800, QTimeZone::utc()),
              epoch);
    // A default-constructed date is the reference instant itself, not an invalid date.
    const CalendarDate reference;
    EXPECT_EQ(text(reference.description()), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(reference.timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(reference.timeIntervalSinceDate(epoch), 978307200.0);
    // A time before 1970 with a fraction still shows the right second.
    const CalendarDate before = CalendarDate::dateWithTimeIntervalSince1970(-0.3, QTimeZone::utc());
    // -0.3 lies in the second that began at -1, so the fraction shown is .700 and the second is
    // 59. Cutting towards zero would show 00:00:00 instead.
    EXPECT_EQ(text(before.descriptionWithCalendarFormat(QStringLiteral("%Y-%m-%d %H:%M:%S.%F"))),
              "1969-12-31 23:59:59.700");
    const CalendarDate fromQt = CalendarDate::fromDateTime(QDateTime::fromSecsSinceEpoch(86400, QTimeZone(7200)));
    EXPECT_EQ(fromQt.timeIntervalSince1970(), 86400.0);
    EXPECT_EQ(fromQt.secondsFromGMT(), 7200);
    EXPECT_EQ(fromQt.toDateTime().toSecsSinceEpoch(), 86400);

    // NaN, infinity and values beyond the supported range give an invalid date instead of a
    // wrapped one. Such a date has an empty description and year 0, and adding a month leaves it
    // invalid. The limit lies beyond 9.99999999e12, which a later test still expects to be valid.
    for (double bad : {std::nan(""), HUGE_VAL, 1e300, -1e14}) {
        const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(bad);
        EXPECT_FALSE(d.isValid());
        EXPECT_TRUE(d.description().isEmpty());
        EXPECT_EQ(d.yearOfCommonEra(), 0);
        EXPECT_FALSE(d.dateByAddingYearsMonthsDaysHoursMinutesSeconds(0, 1, 0, 0, 0, 0).isValid());
    }
}

// Dates at a fixed offset (every date read from a file) are taken apart
// without QDateTime; every field must read as QDateTime's calendar gives it.
TEST_F(CalendarDateTest, FixedOffsetDescriptionsMatchQDateTime)
{
    const QString format = QStringLiteral("%Y-%m-%d %H:%M:%S.%F %z %Z|%a %A %b %j %w %y %e %I %p|%c");
    // Builds the same text as the format above from QDate and QTime fields, without calling
    // CalendarDate. A directive added to the format needs its counterpart here, in the same order.
    const auto expected = [&](double unix, const QTimeZone &z) {
        // Rounded to the millisecond as CalendarDate rounds: down within the second.
        const double whole = std::floor(unix);
        // Rounding to whole microseconds first keeps a fraction such as 0.29 from dropping to 289
        // ms through binary error. The integer division then cuts downwards: 0.9995 gives 999500
        // microseconds and so 999 ms, not the next second.
        const qint64 ms = qint64(whole) * 1000 + qint64(std::llround((unix - whole) * 1e6)) / 1000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, z);
        const QDate date = local.date();
        const QTime time = local.time();
        const int offset = local.offsetFromUtc();
        // Odd seconds are dropped from the text but still count as an offset. For -59 this gives 0
        // minutes, so the zone reads "-0000" and its name "GMT-0000", not plain "GMT".
        const int minutes = std::abs(offset) / 60;
        const QString zoneText = QStringLiteral("%1%2%3").arg(QChar(offset < 0 ? u'-' : u'+')).arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
        // The sign is written apart from the padding, so that a year before 1 still has four
        // digits: year -1 becomes "-0001".
        const QString year = date.year() < 0 ? QStringLiteral("-%1").arg(-date.year(), 4, 10, QLatin1Char('0'))
                                             : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        const QLocale c = QLocale::c();
        // Hours 0 and 12 both show as 12, and 14 shows as 2.
        const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        // The remainder of a negative year is negative in C++, so 100 is added before the second
        // remainder: year -1 gives 99.
        const QString yy = two(((date.year() % 100) + 100) % 100);
        return year + u'-' + two(date.month()) + u'-' + two(date.day()) + u' ' + two(time.hour()) + u':'
               + two(time.minute()) + u':' + two(time.second()) + u'.'
               + QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) + u' ' + zoneText + u' '
               + (offset == 0 ? QStringLiteral("GMT") : QStringLiteral("GMT") + zoneText) + u'|'
               + c.dayName(date.dayOfWeek(), QLocale::ShortFormat) + u' ' + c.dayName(date.dayOfWeek()) + u' '
               + c.monthName(date.month(), QLocale::ShortFormat) + u' '
               + QStringLiteral("%1").arg(date.dayOfYear(), 3, 10, QLatin1Char('0')) + u' '
               + QString::number(date.dayOfWeek() % 7) + u' ' + yy + u' ' + QString::number(date.day()) + u' '
               + two(hour12) + u' ' + (time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM")) + u'|' + two(time.hour()) + u':'
               + two(time.minute()) + u':' + two(time.second()) + u' ' + two(date.month()) + u'/' + two(date.day())
               + u'/' + yy;
    };
    // Covers UTC both as Qt's own object and by name, offsets with odd minutes, and one of less
    // than a minute.
    const QList<QTimeZone> zones{QTimeZone::utc(), QTimeZone(QByteArray("UTC")), QTimeZone(3600), QTimeZone(-3600),
                                 QTimeZone(5 * 3600 + 45 * 60), QTimeZone(-(9 * 3600 + 30 * 60)), QTimeZone(14 * 3600),
                                 QTimeZone(-12 * 3600), QTimeZone(-59)};
    // Leap days, century years, the ends of years, the years around 1 (QDate has no year 0), the far ends.
    QList<double> instants{0, -0.3, -0.0005, 0.9995, 59.9999, 951782400, 951868799.999, 4107542400, -2203891200,
                           -62135596800, -62135596801, -62167219200, -62198755200, -62230291200.5, 253402300799,
                           -30610224000, 9.99999999e12, -9.99e12};
    // A fixed seed makes the shift-and-xor generator produce the same 1500 instants on every run,
    // so a failure can be repeated.
    quint64 seed = 0x2545F4914F6CDD1DULL;
    for (int i = 0; i < 1500; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        // The exponent runs from 3 to just under 13, so the spans are spread evenly by magnitude.
        // A plain uniform choice up to the largest span would hardly ever give dates near 1970.
        const double span = std::pow(10.0, 3 + double(seed % 10000) / 1000.0); // up to 1e12.99
        // The first factor lies between -1 and 1, giving times on both sides of 1970. The last
        // term adds 0 to 999 thousandths, so that fractions are tested too.
        instants << (double((seed >> 20) % 2000001) / 1000000.0 - 1.0) * span + double((seed >> 8) % 1000) / 1000.0;
    }
    const CalendarLocale names = CalendarLocale::fromLocale(QLocale::c());
    for (const QTimeZone &z : zones) {
        ASSERT_TRUE(z.isValid());
        for (double unix : instants) {
            SCOPED_TRACE(z.id().toStdString() + " " + std::to_string(unix));
            const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(unix, z);
            ASSERT_TRUE(d.isValid());
            // ASSERT stops at the first difference. With nine zones and over 1500 instants, one
            // fault could otherwise print thousands of failures.
            ASSERT_EQ(text(d.descriptionWithCalendarFormat(format, names)),
                      text(expected(unix, z)));
        }
    }
}

TEST_F(CalendarDateTest, ComponentsAndAdding)
{
    const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(kUnix, zone("Asia/Kolkata"));
    EXPECT_EQ(d.yearOfCommonEra(), 2024);
    EXPECT_EQ(d.monthOfYear(), 3);
    EXPECT_EQ(d.dayOfMonth(), 5);
    EXPECT_EQ(d.dayOfWeek(), 2);
    EXPECT_EQ(d.dayOfYear(), 65);
    EXPECT_EQ(d.hourOfDay(), 19);
    EXPECT_EQ(d.minuteOfHour(), 37);
    EXPECT_EQ(d.secondOfMinute(), 9);
    EXPECT_EQ(d.secondsFromGMT(), 19800);

    struct Case {
        const char *zone;
        const char *start;
        int y, mo, d, h, mi, s;
        const char *expected;
    };
    // A day past the end of the month runs on into the next: January 31 plus one month is February
    // 31, which is March 2 in 2024 and March 3 in 2023. Going back works alike, so March 31 less
    // one month is again March 2. Months also carry into years, as -13 from January 2024 gives
    // December 2022. The expected text shows the offset in force after the move.
    const Case cases[] = {
        {"UTC", "2024-01-31 10:00:00", 0, 1, 0, 0, 0, 0, "2024-03-02 10:00:00 +0000"},
        {"UTC", "2023-01-31 10:00:00", 0, 1, 0, 0, 0, 0, "2023-03-03 10:00:00 +0000"},
        {"UTC", "2024-02-29 10:00:00", 1, 0, 0, 0, 0, 0, "2025-03-01 10:00:00 +0000"},
        {"UTC", "2024-03-31 10:00:00", 0, -1, 0, 0, 0, 0, "2024-03-02 10:00:00 +0000"},
        {"UTC", "2024-01-15 10:00:00", 0, -13, 0, 0, 0, 0, "2022-12-15 10:00:00 +0000"},
        {"UTC", "2024-12-31 23:30:00", 0, 0, 0, 0, 45, 0, "2025-01-01 00:15:00 +0000"},
        {"UTC", "2024-03-01 00:00:00", 0, 0, -1, 0, 0, -1, "2024-02-28 23:59:59 +0000"},
        // Days keep the wall-clock time across a change to summer time, hours do not.
        {"America/New_York", "2024-03-09 12:00:00", 0, 0, 1, 0, 0, 0, "2024-03-10 12:00:00 -0400"},
        {"America/New_York", "2024-03-09 12:00:00", 0, 0, 0, 24, 0, 0, "2024-03-10 13:00:00 -0400"},
        {"Europe/Berlin", "2024-10-26 12:00:00", 0, 0, 1, 0, 0, 0, "2024-10-27 12:00:00 +0100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.start);
        // The text names no zone, so the one passed last applies, in place of the fixture's UTC
        // default.
        const auto start = CalendarDate::dateWithStringCalendarFormat(QString::fromLatin1(c.start),
                                                                      QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                                                      CalendarLocale::english(), zone(c.zone));
        ASSERT_TRUE(start.has_value());
        const CalendarDate moved = start->dateByAddingYearsMonthsDaysHoursMinutesSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(text(moved.descriptionWithCalendarFormat(CalendarDate::DefaultCalendarFormat)), c.expected);
    }
    EXPECT_EQ(d.dateByAddingTimeInterval(60).timeIntervalSinceDate(d), 60.0);
    // A wall-clock time that summer time skips is taken an hour later.
    const auto gap = CalendarDate::dateWithStringCalendarFormat(u"2024-03-10 02:30:00",
                                                                QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                                                CalendarLocale::english(), zone("America/New_York"));
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(text(gap->descriptionWithCalendarFormat(CalendarDate::DefaultCalendarFormat)), "2024-03-10 03:30:00 -0400");
}

TEST_F(CalendarDateTest, ComparisonIsByInstant)
{
    const CalendarDate gmt = CalendarDate::dateWithTimeIntervalSince1970(kUnix, QTimeZone::utc());
    const CalendarDate india = CalendarDate::dateWithTimeIntervalSince1970(kUnix, zone("Asia/Kolkata"));
    const CalendarDate later = gmt.dateByAddingTimeInterval(0.001);
    const CalendarDate invalid = CalendarDate::dateWithTimeIntervalSince1970(std::nan(""));
    // Equal because both hold the same instant, though one reads 14:07 and the other 19:37. Code
    // that also cares about the zone has to compare that separately.
    EXPECT_EQ(gmt, india);
    EXPECT_NE(gmt.description(), india.description());
    EXPECT_LT(gmt, later);
    EXPECT_EQ(later.compare(india), 1);
    EXPECT_EQ(india.compare(later), -1);
    // An invalid date sorts before a valid one, and the next check makes two invalid dates equal
    // whether they came from NaN or infinity. Comparing the raw numbers would not do this, as NaN
    // is neither less than nor equal to anything.
    EXPECT_LT(invalid, gmt);
    EXPECT_EQ(invalid, CalendarDate::dateWithTimeIntervalSince1970(HUGE_VAL));
}

TEST_F(CalendarDateTest, NowComesFromTheSharedClock)
{
    platform::ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc()));
    platform::Clock::setShared(&clock);
    CalendarDate::setDefaultTimeZone(zone("Asia/Kolkata"));
    const CalendarDate now = CalendarDate::calendarDate();
    // The clock is a local of this test, so it is taken out of the shared slot before it goes out
    // of scope. The date already holds its instant by then.
    platform::Clock::setShared(nullptr);
    EXPECT_EQ(now.timeIntervalSince1970(), kUnix - 0.25);
    EXPECT_EQ(text(now.description()), "2024-03-05 19:37:09 +0530");
}

TEST_F(CalendarDateTest, NamesAndFormatsFromTheUsersSettings)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    // The list starts with Sunday, matching the %w numbering, so Tuesday is entry 2, "mardi".
    defaults.setStringArrayForKey({QStringLiteral("dimanche"), QStringLiteral("lundi"), QStringLiteral("mardi"),
                                   QStringLiteral("mercredi"), QStringLiteral("jeudi"), QStringLiteral("vendredi"),
                                   QStringLiteral("samedi")},
                                  QStringLiteral("NSWeekDayNameArray"));
    defaults.setStringArrayForKey({QStringLiteral("only"), QStringLiteral("three"), QStringLiteral("names")},
                                  QStringLiteral("NSMonthNameArray")); // wrong count: English stays
    defaults.setStringForKey(QStringLiteral("%d.%m.%Y"), QStringLiteral("NSShortDateFormatString"));
    const CalendarLocale locale = CalendarLocale::fromUserDefaults(defaults);
    const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(kUnix, QTimeZone::utc());
    // Each setting is taken on its own: the day names and %x come from the user, the months stay
    // English because that list was refused, and %X keeps its usual form because no time format
    // was set.
    EXPECT_EQ(text(d.descriptionWithCalendarFormat(QStringLiteral("%A %B %x %X"), locale)),
              "mardi March 05.03.2024 14:07:09");
    // Parsing uses the same locale, so %x expects day.month.year here, and the user's day name
    // matches although it is in capitals.
    const auto parsed = CalendarDate::dateWithStringCalendarFormat(u"MARDI 05.03.2024", QStringLiteral("%A %x"), locale);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->timeIntervalSince1970(), kUnix - 50829.25);
}

TEST_F(CalendarDateTest, TravelsInAQVariant)
{
    const CalendarDate d = CalendarDate::dateWithTimeIntervalSince1970(kUnix, QTimeZone::utc());
    const QVariant v = QVariant::fromValue(d);
    EXPECT_EQ(v.value<CalendarDate>(), d);
    // QVariant compares through the type's own operator==, so two variants are equal when the
    // instants agree, even if the zones differ.
    EXPECT_EQ(v, QVariant::fromValue(CalendarDate::dateWithTimeIntervalSince1970(kUnix, zone("Asia/Kolkata"))));
}
