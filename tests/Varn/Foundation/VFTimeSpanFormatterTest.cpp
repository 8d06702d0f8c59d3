/*
 * Checks a formatter that turns seconds into text such as "1d 2h" and reads such text back. Days,
 * weeks and months are lengths in hours held by the formatter, so the same text means other
 * seconds once those settings change. The tests cover the defaults, reading, refusal, writing with
 * a round trip, and copies compared by their settings.
 */
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <gtest/gtest.h>

using platform::DecimalNumber;

namespace {

DecimalNumber hours(qint64 h) { return DecimalNumber(h * 3600); }

} // namespace

TEST(VFTimeSpanFormatter, DefaultsAreStandardWorkTime)
{
    VFTimeSpanFormatter f;
    EXPECT_EQ(f.hoursPerDay(), 8);
    EXPECT_EQ(f.hoursPerWeek(), 40);
    EXPECT_EQ(f.hoursPerMonth(), 160);
    EXPECT_FALSE(f.shouldUseVerboseFormat());
    EXPECT_TRUE(f.isStandardWorkTime());
    f.setStandardCalendarTime();
    EXPECT_TRUE(f.isStandardCalendarTime());
    EXPECT_FALSE(f.isStandardWorkTime());
    // The zero is ignored, and the 24 set by the calendar preset stays.
    f.setHoursPerDay(0); // would divide by zero
    EXPECT_EQ(f.hoursPerDay(), 24);
}

TEST(VFTimeSpanFormatter, ReadsUnitsWithWorkingDays)
{
    VFTimeSpanFormatter f;
    const struct {
        const char *text;
        qint64 seconds;
    } cases[] = {
        {"1d 2h", 10 * 3600},
        {"10h", 10 * 3600},
        {"10", 10 * 3600}, // a bare number is hours
        {"1w", 40 * 3600},
        {"1mo", 160 * 3600},
        {"2 days, 30 minutes", 16 * 3600 + 1800},
        {"1.5h", 5400},
        {"-1d", -8 * 3600},
        {"45s", 45},
        {"", 0},
    };
    for (const auto &c : cases) {
        DecimalNumber seconds;
        QString error;
        ASSERT_TRUE(f.getSecondsForString(&seconds, QString::fromUtf8(c.text), &error)) << c.text << " " << error.toStdString();
        EXPECT_EQ(seconds, DecimalNumber(c.seconds)) << c.text;
    }
}

TEST(VFTimeSpanFormatter, RefusesWhatItCannotRead)
{
    VFTimeSpanFormatter f;
    for (const char *text : {"abc", "1 parsec", "h", "-", "1d -2h", "1..2h"}) {
        QString error;
        // The result pointer may be null, and so may the error pointer below, for a caller that
        // just wants to know whether the text is readable.
        EXPECT_FALSE(f.getSecondsForString(nullptr, QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    EXPECT_FALSE(f.getSecondsForString(nullptr, QString(1000, u'1'), nullptr));
}

TEST(VFTimeSpanFormatter, CompactAndVerboseFormsReadBack)
{
    VFTimeSpanFormatter f;
    EXPECT_EQ(f.stringForSeconds(hours(10)), QStringLiteral("1d 2h"));
    EXPECT_EQ(f.stringForSeconds(hours(0)), QStringLiteral("0h"));
    // One leading minus covers the whole span: -10 hours is -(8 + 2). That is why "1d -2h", with a
    // sign further in, is refused above.
    EXPECT_EQ(f.stringForSeconds(hours(-10)), QStringLiteral("-1d 2h"));
    EXPECT_EQ(f.stringForSeconds(hours(160 + 40 + 8 + 1) + DecimalNumber(61)), QStringLiteral("1mo 1w 1d 1h 1m 1s"));
    f.setUseVerboseFormat(true);
    EXPECT_EQ(f.stringForSeconds(hours(10)), QStringLiteral("1 day 2 hours"));
    // With the default lengths 1000000 seconds is 277 hours, 46 minutes and 40 seconds, so this
    // value passes through months, weeks, days and hours on its way out and back.
    for (qint64 s : {qint64(0), qint64(3661), qint64(-7200), qint64(1000000)}) {
        for (bool verbose : {false, true}) {
            f.setUseVerboseFormat(verbose);
            DecimalNumber back;
            ASSERT_TRUE(f.getSecondsForString(&back, f.stringForSeconds(DecimalNumber(s)), nullptr)) << s;
            EXPECT_EQ(back, DecimalNumber(s)) << f.stringForSeconds(DecimalNumber(s)).toStdString();
        }
    }
}

TEST(VFTimeSpanFormatter, EqualityAndCopy)
{
    VFTimeSpanFormatter a;
    auto b = a.copy();
    EXPECT_TRUE(a.isEqualToFormatter(b.get()));
    b->setUseVerboseFormat(true);
    EXPECT_FALSE(a.isEqualToFormatter(b.get()));
    auto c = a.copy();
    c->setHoursPerMonth(170);
    EXPECT_FALSE(a.isEqualToFormatter(c.get()));
    EXPECT_FALSE(a.isEqualToFormatter(nullptr));
}
