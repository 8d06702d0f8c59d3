/*
 * Checks how date and duration formatters read typed text and show values. Dates depend on state
 * shared by the whole process, namely the clock, the default time zone and the user defaults, so
 * the fixture fixes the first two before each test and resets all of them afterwards. Date input
 * is read through one helper that turns both success and refusal into a string, which lets the
 * tables compare them alike. Durations need none of this and are tested without the fixture.
 */
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVNaturalLanguageDate.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <gtest/gtest.h>

using platform::CalendarDate;
using platform::Ref;

namespace {

// Wednesday 4 March 2026, 10:00 UTC, with dates made in UTC.
class DateFormatterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
        platform::Clock::setShared(&clock);
        CalendarDate::setDefaultTimeZone(QTimeZone::utc());
    }
    // The shared clock points at a member of this fixture, so it must be reset before the fixture
    // goes, or later tests would read a destroyed object.
    void TearDown() override
    {
        platform::Clock::setShared(nullptr);
        CalendarDate::setDefaultTimeZone(QTimeZone());
        for (const char *key : {"NSShortDateFormatString", "NSDateFormatString"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }
    // Gives the date to the minute, or "refused: " and the error. Seconds are left out, so
    // 14:30:15 reads as "14:30".
    static QString read(const CVFormatter &formatter, const QString &text)
    {
        CVObjectValue value;
        QString error;
        if (!formatter.getObjectValueForString(&value, text, &error))
            return QStringLiteral("refused: ") + error;
        return value.calendarDate().descriptionWithCalendarFormat(QStringLiteral("%Y-%m-%d %H:%M"));
    }

    platform::ManualClock clock;
};

} // namespace

TEST_F(DateFormatterTest, NaturalLanguageInputReadsWhatItCanAndRefusesTheRest)
{
    const Ref<CVDateFormatter> natural = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%m/%d/%y"), true);
    const Ref<CVDateFormatter> strict = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%m/%d/%y"), false);
    // A null expectation means that the formatter refuses the input with "Invalid date".
    struct Case {
        const char *input;
        const char *natural;
        const char *strict;
    };
    // Today is Wednesday 2026-03-04. A bare weekday is the nearest one from today on, so "tuesday"
    // lands on the 10th. "next" and "last" leave today out, so "next Wednesday" is the 11th and
    // "last wed" is 25 February. Impossible dates such as 02/30/26 are refused and not rolled over
    // into March. The strict formatter still accepts outer spaces and missing leading zeros.
    const Case cases[] = {
        {"03/05/26", "2026-03-05 00:00", "2026-03-05 00:00"},
        {" 3/5/26 ", "2026-03-05 00:00", "2026-03-05 00:00"},
        {"2026-03-09", "2026-03-09 00:00", nullptr},
        {"2026-03-09T14:30", "2026-03-09 14:30", nullptr},
        {"2026-03-09 14:30:15", "2026-03-09 14:30", nullptr},
        {"today", "2026-03-04 00:00", nullptr},
        {"Tomorrow", "2026-03-05 00:00", nullptr},
        {"yesterday", "2026-03-03 00:00", nullptr},
        {"wednesday", "2026-03-04 00:00", nullptr}, // today counts
        {"Thu", "2026-03-05 00:00", nullptr},
        {"tuesday", "2026-03-10 00:00", nullptr},
        {"Sunday", "2026-03-08 00:00", nullptr},
        {"March 7, 2026", "2026-03-07 00:00", nullptr},
        {"7 Mar 2026", "2026-03-07 00:00", nullptr},
        {"Saturday, March 7, 2026", "2026-03-07 00:00", nullptr}, // the long format
        {"3/20/2024", "2024-03-20 00:00", nullptr},
        {"2024/04/01", "2024-04-01 00:00", nullptr},
        {"next friday", "2026-03-06 00:00", nullptr},
        {"next Wednesday", "2026-03-11 00:00", nullptr}, // today does not count
        {"last monday", "2026-03-02 00:00", nullptr},
        {"last wed", "2026-02-25 00:00", nullptr},
        {"next", nullptr, nullptr},
        {"02/30/26", nullptr, nullptr},
        {"2026-13-01", nullptr, nullptr},
        {"someday", nullptr, nullptr},
        {"next week", nullptr, nullptr},
        {"12", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"today!", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const QString input = QString::fromLatin1(c.input);
        EXPECT_EQ(read(*natural, input), c.natural ? QString::fromLatin1(c.natural) : QStringLiteral("refused: Invalid date")) << c.input;
        EXPECT_EQ(read(*strict, input), c.strict ? QString::fromLatin1(c.strict) : QStringLiteral("refused: Invalid date")) << c.input;
    }
    // Input far longer than a date must end in the ordinary refusal.
    EXPECT_EQ(read(*natural, QString(5000, u'7')), QStringLiteral("refused: Invalid date"));

    // A read value shows in the formatter's format.
    CVObjectValue value;
    ASSERT_TRUE(natural->getObjectValueForString(&value, QStringLiteral("tomorrow"), nullptr));
    EXPECT_EQ(natural->stringForObjectValue(value), QStringLiteral("03/05/26"));

    // Without a formatter, a date column reads typed dates the same way.
    EXPECT_EQ(CVColumnType::valueFromStringForColumnType(CVDateColumnType, QStringLiteral("yesterday")).calendarDate(),
              CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(2026, 3, 3, 0, 0, 0, QTimeZone::utc()));
    EXPECT_TRUE(CVColumnType::valueFromStringForColumnType(CVDateColumnType, QStringLiteral("soonish")).isNone());
}

TEST_F(DateFormatterTest, NamedFormatsTagsAndCopies)
{
    defaults().setObjectForKey(QStringLiteral("%d.%m.%Y"), QStringLiteral("NSDateFormatString"));
    defaults().setObjectForKey(QStringLiteral("%y-%m-%d"), QStringLiteral("NSShortDateFormatString"));
    struct Case {
        QString name;
        int tag;
        const char *format;
    };
    // The named formats carry a tag, 0 for long and 1 for short. The static names take the user's
    // format once and carry no tag, so they behave like a format written out by hand.
    const Case cases[] = {
        {CVLongDateFormatString, 0, "%d.%m.%Y"},
        {CVShortDateFormatString, 1, "%y-%m-%d"},
        {CVLongDateStaticFormatString, CVDateFormatter::NoDateFormatTag, "%d.%m.%Y"},
        {CVShortDateStaticFormatString, CVDateFormatter::NoDateFormatTag, "%y-%m-%d"},
        {QStringLiteral("%H:%M %m/%d"), CVDateFormatter::NoDateFormatTag, "%H:%M %m/%d"},
    };
    // Kept in the order of the cases: index 1 is the tagged short format and index 3 the static
    // short one.
    std::vector<Ref<CVDateFormatter>> made;
    for (const Case &c : cases) {
        Ref<CVDateFormatter> formatter = CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(c.name, true);
        EXPECT_EQ(formatter->dateFormatTag(), c.tag) << c.name.toStdString();
        EXPECT_EQ(formatter->dateFormat(), QString::fromLatin1(c.format)) << c.name.toStdString();
        EXPECT_TRUE(formatter->allowsNaturalLanguage());
        made.push_back(formatter);
    }
    // After the user changes the formats, copies of tagged formatters follow; static ones do not.
    defaults().setObjectForKey(QStringLiteral("%m/%d/%Y"), QStringLiteral("NSShortDateFormatString"));
    // Copying a tagged formatter looks up the user's format again, while the original keeps
    // "%y-%m-%d". A copy is therefore not always equal to its source.
    EXPECT_EQ(made[1]->copy()->dateFormat(), QStringLiteral("%m/%d/%Y"));
    EXPECT_EQ(made[1]->copy()->dateFormatTag(), 1);
    EXPECT_EQ(made[3]->copy()->dateFormat(), QStringLiteral("%y-%m-%d"));
    EXPECT_FALSE(made[1]->isEqualToFormatter(made[1]->copy().get())) << "the copy has the new format";

    // Equality: flags, tags (when the receiver has one) and formats.
    const auto plain = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%m/%d/%Y"), true);
    // The short format is now "%m/%d/%Y", so both formatters have the same format string. Equality
    // is still one-sided: the plain one has no tag and compares formats only, while the tagged one
    // also demands its own tag.
    const auto tagged = platform::make<CVDateFormatter>(CVDateFormatter::ShortDateFormatTag, true);
    EXPECT_TRUE(plain->isEqualToFormatter(tagged.get()));
    EXPECT_FALSE(tagged->isEqualToFormatter(plain.get()));
    EXPECT_FALSE(plain->isEqualToFormatter(CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%m/%d/%Y"), false).get()));
    EXPECT_FALSE(plain->isEqualToFormatter(platform::make<CVNumberFormatter>().get()));
    EXPECT_FALSE(plain->isEqualToFormatter(nullptr));

    try {
        // Only tags 0 and 1 name a format here, and the constructor itself raises for 2.
        platform::make<CVDateFormatter>(2, false);
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistencyException);
        EXPECT_EQ(e.reason(), QStringLiteral("Unrecognized date format tag: 2"));
    }
}

TEST_F(DateFormatterTest, AWalksLocaleScopeKeepsTheMonthNamesOfItsStartAndEndsWithIt)
{
    const QStringList months = {QStringLiteral("janv"), QStringLiteral("f\u00e9vr"), QStringLiteral("mars"),
                                QStringLiteral("avr"), QStringLiteral("mai"), QStringLiteral("juin"),
                                QStringLiteral("juil"), QStringLiteral("ao\u00fbt"), QStringLiteral("sept"),
                                QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("d\u00e9c")};
    const auto formatter = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%d %B %Y"), false);
    const CVObjectValue date(CalendarDate::fromDateTime(QDateTime(QDate(2026, 2, 4), QTime(10, 0), Qt::UTC)));
    // TearDown does not remove this key, so a guard does it, even when the test leaves early.
    struct Restore {
        ~Restore() { platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSMonthNameArray")); }
    } restore;
    // Must be set before the scope opens, because the scope works with the month names found at
    // its start.
    defaults().setObjectForKey(months, QStringLiteral("NSMonthNameArray"));
    {
        const CVDateFormatter::UserLocaleScope walk;
        EXPECT_EQ(formatter->stringForObjectValue(date), QStringLiteral("04 f\u00e9vr 2026"));
        {
            // Scopes may nest. The inner one ends first, and the outer one must still give the
            // same names afterwards.
            const CVDateFormatter::UserLocaleScope inner;
            EXPECT_EQ(formatter->stringForObjectValue(date), QStringLiteral("04 f\u00e9vr 2026"));
        }
        EXPECT_EQ(formatter->stringForObjectValue(date), QStringLiteral("04 f\u00e9vr 2026"));
    }
    // With the scope closed and the key gone, formatting falls back to the default names, so the
    // same date shows "February".
    defaults().removeObjectForKey(QStringLiteral("NSMonthNameArray"));
    EXPECT_EQ(formatter->stringForObjectValue(date), QStringLiteral("04 February 2026"));
}

TEST(CVDurationFormatter, ReadsAndShowsWorkingTime)
{
    const Ref<CVFormatter> formatter = CVColumnType::defaultFormatterForColumnType(CVDurationColumnType);
    ASSERT_NE(dynamic_cast<CVDurationFormatter *>(formatter.get()), nullptr);
    struct Case {
        const char *input;
        const char *seconds;
        const char *shown;
    };
    // Working time has 8 hours to a day and 5 days to a week. 36000 seconds are 10 hours, shown as
    // "1d 2h". A bare 90 counts as hours: 80 make two weeks, 8 more a day, and 2 are left. Empty
    // text is zero and not an error.
    const Case cases[] = {
        {"1d 2h", "36000", "1d 2h"},
        {"10h", "36000", "1d 2h"},
        {"90", "324000", "2w 1d 2h"},
        {"", "0", "0h"},
    };
    for (const Case &c : cases) {
        CVObjectValue value;
        ASSERT_TRUE(formatter->getObjectValueForString(&value, QString::fromLatin1(c.input), nullptr)) << c.input;
        EXPECT_EQ(value.decimalNumber().stringValue(), QString::fromLatin1(c.seconds)) << c.input;
        EXPECT_EQ(formatter->stringForObjectValue(value), QString::fromLatin1(c.shown)) << c.input;
    }
    QString error;
    // Text can be tested without asking for the value, since a null result pointer is allowed
    // here. A refusal still fills in the error.
    EXPECT_FALSE(formatter->getObjectValueForString(nullptr, QStringLiteral("soon"), &error));
    EXPECT_FALSE(error.isEmpty());

    auto calendar = platform::make<VFTimeSpanFormatter>();
    // The same formatter class with calendar time in place of working time must not compare equal,
    // while two with the default settings do.
    calendar->setStandardCalendarTime();
    const auto calendarDurations = platform::make<CVDurationFormatter>(calendar.get());
    EXPECT_FALSE(formatter->isEqualToFormatter(calendarDurations.get()));
    EXPECT_TRUE(formatter->isEqualToFormatter(platform::make<CVDurationFormatter>().get()));
}
