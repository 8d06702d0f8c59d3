#include <gtest/gtest.h>

#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"

#include <QTimeZone>

#include <ctime>

using platform::CalendarDate;

namespace {

// The system's zone is kept between dates and asked again after a second of
// the shared clock or when told it changed; a date that names its own offset
// keeps it whatever the system says.
class CalendarDateSystemZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTZ = qgetenv("TZ");
        m_hadTZ = qEnvironmentVariableIsSet("TZ");
        CalendarDate::setDefaultTimeZone(QTimeZone());
        platform::Clock::setShared(&m_clock);
        setSystemZone("Asia/Tokyo");
        CalendarDate::systemTimeZoneDidChange();
    }
    void TearDown() override
    {
        if (m_hadTZ)
            qputenv("TZ", m_savedTZ);
        else
            qunsetenv("TZ");
        tzset();
        platform::Clock::setShared(nullptr);
        CalendarDate::systemTimeZoneDidChange();
    }
    static void setSystemZone(const char *id)
    {
        qputenv("TZ", id);
        tzset();
    }

    platform::ManualClock m_clock;

private:
    QByteArray m_savedTZ;
    bool m_hadTZ = false;
};

TEST_F(CalendarDateSystemZoneTest, SystemZoneIsKeptThenAskedAgain)
{
    ASSERT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("Asia/Tokyo"));
    setSystemZone("Europe/Berlin");
    EXPECT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("Asia/Tokyo")) << "kept within the second";
    m_clock.advance(0.5);
    EXPECT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("Asia/Tokyo"));
    m_clock.advance(0.5);
    EXPECT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("Europe/Berlin")) << "asked again after a second";

    setSystemZone("America/New_York");
    CalendarDate::systemTimeZoneDidChange();
    EXPECT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("America/New_York")) << "told of the change";

    // A zone set by the program wins over the system's, cached or not.
    CalendarDate::setDefaultTimeZone(QTimeZone::utc());
    EXPECT_EQ(CalendarDate::defaultTimeZone(), QTimeZone::utc());
    CalendarDate::setDefaultTimeZone(QTimeZone());
    EXPECT_EQ(CalendarDate::defaultTimeZone().id(), QByteArray("America/New_York"));
}

TEST_F(CalendarDateSystemZoneTest, ParsedDatesTakeTheirOwnOffsetOrTheSystemZone)
{
    struct Case {
        const char *text;
        int offset;      // seconds east of GMT the date is seen in
        bool systemZone; // seen in the system's zone
    };
    const Case cases[] = {
        {"2026-03-14 09:26:53 +0000", 0, false},
        {"2026-03-14 09:26:53 +0530", 5 * 3600 + 1800, false},
        {"2026-03-14 09:26:53 -0500", -5 * 3600, false},
        {"2026-03-14 09:26:53", 9 * 3600, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString format = c.systemZone ? QStringLiteral("%Y-%m-%d %H:%M:%S") : CalendarDate::DefaultCalendarFormat;
        const auto date = CalendarDate::dateWithStringCalendarFormat(QString::fromLatin1(c.text), format);
        ASSERT_TRUE(date);
        EXPECT_EQ(date->secondsFromGMT(), c.offset);
        EXPECT_EQ(date->hourOfDay(), 9);
        if (c.systemZone)
            EXPECT_EQ(date->timeZone().id(), QByteArray("Asia/Tokyo"));
        else
            EXPECT_EQ(date->description(), QString::fromLatin1(c.text));
    }
}

} // namespace
