/*
 * Checks that the value type holding decimals, dates, texts, enumeration members and checkbox
 * states returns what was put in, however it was copied, moved or assigned. Decimals and dates can
 * be stored inline or boxed, and the tests push values across that boundary and compare every
 * property afterwards. Texts and members are shared references, so their tests follow the retain
 * count step by step.
 */
#include "Model/CVEnumerationMember.h"
#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"

#include <QTimeZone>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using platform::CalendarDate;
using platform::DecimalNumber;

namespace {

// Comparing by value alone is too weak here, since 1.50 and 1.5 count as equal. Digits, exponent
// and sign are compared as well, which also tells -0 from 0.
void expectSameNumber(const DecimalNumber &got, const DecimalNumber &expected)
{
    EXPECT_EQ(got.toString(), expected.toString());
    EXPECT_EQ(got.mantissaDigits(), expected.mantissaDigits());
    EXPECT_EQ(got.exponent(), expected.exponent());
    EXPECT_EQ(got.isNegative(), expected.isNegative());
    EXPECT_EQ(got.isNaN(), expected.isNaN());
    EXPECT_EQ(got.compare(expected), 0);
}

// Short numbers are kept inline, long ones boxed: both come back exactly.
TEST(CVObjectValueTest, DecimalsComeBackExactly)
{
    // The values sit at the edges of the storage forms: 18446744073709551615 is 2^64 - 1, the
    // largest number 64 bits can hold, and the next entry is one more. The exponents 127 and -128
    // are the ends of the signed 8-bit range.
    const DecimalNumber numbers[] = {
        DecimalNumber(),
        DecimalNumber(1),
        DecimalNumber(-1),
        DecimalNumber::fromString(u"-195677.27"),
        DecimalNumber::fromString(u"0.001"),
        DecimalNumber::fromString(u"-0"),
        DecimalNumber::fromString(u"1e127"),
        DecimalNumber::fromString(u"1e-128"),
        DecimalNumber::fromString(u"18446744073709551615"), // the largest inline mantissa
        DecimalNumber::fromString(u"18446744073709551616"),
        DecimalNumber::fromString(u"-12345678901234567890123456789012345678e-20"),
        DecimalNumber::maximumDecimalNumber(),
        DecimalNumber::minimumDecimalNumber(),
        DecimalNumber::notANumber(),
    };
    for (const DecimalNumber &number : numbers) {
        SCOPED_TRACE(number.toString().toStdString());
        const CVObjectValue value(number);
        EXPECT_TRUE(value.isDecimal());
        expectSameNumber(value.decimalNumber(), number);
        // The move is made from a copy, so the original stays intact to compare against.
        CVObjectValue copy = value;
        CVObjectValue moved = std::move(copy);
        EXPECT_EQ(moved, value);
        expectSameNumber(moved.decimalNumber(), number);
        // Starts as another kind of value, so the assignment has to replace the kind as well as
        // the content.
        CVObjectValue assigned = CVObjectValue::checkbox(1);
        assigned = moved;
        const CVObjectValue &self = assigned;
        // Source and target are the same object here, so an assignment that released its old
        // content before copying would lose the number.
        assigned = self;
        EXPECT_EQ(assigned, value);
        EXPECT_EQ(assigned.stringValue(), number.stringValue());
    }
    // Equality is by number, across inline and boxed forms.
    EXPECT_EQ(CVObjectValue(DecimalNumber::fromString(u"1.50")), CVObjectValue(DecimalNumber::fromString(u"1.5")));
    EXPECT_NE(CVObjectValue(DecimalNumber(1)), CVObjectValue(DecimalNumber(2)));
    // The kind takes part in equality: the number 1 and a checkbox in state 1 differ.
    EXPECT_NE(CVObjectValue(DecimalNumber(1)), CVObjectValue::checkbox(1));
    // Unlike floating-point NaN, not-a-number equals itself as an object value.
    EXPECT_EQ(CVObjectValue(DecimalNumber::notANumber()), CVObjectValue(DecimalNumber::notANumber()));
    // An empty value reads as the decimal zero.
    EXPECT_EQ(CVObjectValue().decimalNumber().compare(DecimalNumber()), 0);
}

TEST(CVObjectValueTest, DatesComeBackWithTheirZoneAndFormat)
{
    // Offsets are in seconds east of UTC: 3600 is one hour ahead, -18000 five hours behind, and
    // 19800 five and a half hours ahead.
    std::vector<QTimeZone> zones = {QTimeZone::utc(), QTimeZone(3600), QTimeZone(-18000), QTimeZone(19800),
                                    QTimeZone::systemTimeZone()};
    // Named zones depend on the time zone data of the machine, so this one is added only where it
    // exists.
    if (QTimeZone::isTimeZoneIdAvailable("Europe/Paris"))
        zones.push_back(QTimeZone("Europe/Paris"));
    // The list holds both a null and an empty format. QString treats them as equal, so the loop
    // compares isNull() separately.
    const QString formats[] = {CalendarDate::DefaultCalendarFormat, QStringLiteral("%d.%m.%Y"), QString(), QStringLiteral(""),
                               QStringLiteral("%A %B %e %Y %H:%M:%S %Z")};
    const double instants[] = {0.0, -1.5, 652824290.0, 1e12, -0.0};
    for (const QTimeZone &zone : zones) {
        for (const QString &format : formats) {
            for (double seconds : instants) {
                CalendarDate date = CalendarDate::dateWithTimeIntervalSinceReferenceDate(seconds, zone);
                date.setCalendarFormat(format);
                SCOPED_TRACE((zone.id() + ' ' + format.toUtf8() + ' ' + QByteArray::number(seconds)).toStdString());
                const CVObjectValue value(date);
                // Filled by assignment rather than construction, so both ways of copying a date
                // are covered.
                CVObjectValue copy;
                copy = value;
                // The cast gives both pointers the same type, which the braced list needs because
                // copy is not const.
                for (const CVObjectValue *v : {&value, static_cast<const CVObjectValue *>(&copy)}) {
                    const CalendarDate back = v->calendarDate();
                    EXPECT_EQ(back.timeIntervalSinceReferenceDate(), seconds);
                    // 0.0 and -0.0 compare equal, so only the sign bit shows whether -0.0
                    // survived.
                    EXPECT_EQ(std::signbit(back.timeIntervalSinceReferenceDate()), std::signbit(seconds));
                    EXPECT_EQ(back.timeZone(), zone);
                    EXPECT_EQ(back.timeZone().id(), zone.id());
                    EXPECT_EQ(back.calendarFormat(), format);
                    EXPECT_EQ(back.calendarFormat().isNull(), format.isNull());
                    EXPECT_EQ(back.description(), date.description());
                    EXPECT_EQ(v->stringValue(), date.description());
                }
                EXPECT_EQ(copy, value);
            }
        }
    }
    // Equal by instant, whatever the zones.
    EXPECT_EQ(CVObjectValue(CalendarDate::dateWithTimeIntervalSinceReferenceDate(10, QTimeZone::utc())),
              CVObjectValue(CalendarDate::dateWithTimeIntervalSinceReferenceDate(10, QTimeZone(7200))));
    // One second apart in the same zone is enough to differ, so equality rests on the instant.
    EXPECT_NE(CVObjectValue(CalendarDate::dateWithTimeIntervalSinceReferenceDate(10, QTimeZone::utc())),
              CVObjectValue(CalendarDate::dateWithTimeIntervalSinceReferenceDate(11, QTimeZone::utc())));
}

// Past the process's table of formats, dates are boxed and still exact.
TEST(CVObjectValueTest, ManyDistinctFormatsStayExact)
{
    std::vector<CVObjectValue> values;
    for (int i = 0; i < 5000; ++i) {
        // Offsets cycle through 0 to 6 minutes, so neighbouring entries differ in zone as well as
        // format: i = 8 gives 60 * 1 = 60 seconds.
        CalendarDate date = CalendarDate::dateWithTimeIntervalSinceReferenceDate(i, QTimeZone(60 * (i % 7)));
        // arg() replaces only a percent sign followed by a digit, so %Y stays in the format: i =
        // 12 gives "%Y #12".
        date.setCalendarFormat(QStringLiteral("%Y #%1").arg(i));
        values.emplace_back(date);
    }
    // Read back only after all values exist, so a later format that disturbed an earlier one would
    // show.
    for (int i = 0; i < 5000; ++i) {
        const CalendarDate back = values[size_t(i)].calendarDate();
        ASSERT_EQ(back.calendarFormat(), QStringLiteral("%Y #%1").arg(i));
        ASSERT_EQ(back.timeIntervalSinceReferenceDate(), double(i));
        ASSERT_EQ(back.secondsFromGMT(), 60 * (i % 7));
    }
}

// Texts and members are held by reference: every copy, move, assignment and
// destruction keeps the count right (the sanitizers see leaks and early frees).
TEST(CVObjectValueTest, TextsAndMembersAreRetainedByEveryCopy)
{
    auto text = platform::make<CVTextStorage>(QStringLiteral("abc"));
    auto member = platform::make<CVEnumerationMember>();
    // Counts are compared with these starting values, so the test does not depend on how many
    // references creation leaves.
    const int textBase = text->retainCount();
    const int memberBase = member->retainCount();
    {
        CVObjectValue a(text.get());
        CVObjectValue m(member.get());
        EXPECT_EQ(text->retainCount(), textBase + 1);
        EXPECT_EQ(a.textStorage(), text.get());
        // Asking for the wrong kind gives null, not a misread pointer.
        EXPECT_EQ(a.member(), nullptr);
        EXPECT_EQ(m.member(), member.get());
        EXPECT_EQ(m.textStorage(), nullptr);
        CVObjectValue b = a;
        EXPECT_EQ(text->retainCount(), textBase + 2);
        // A move hands the reference over: b becomes empty and the count stays at base + 2, now
        // held by a and c.
        CVObjectValue c = std::move(b);
        EXPECT_TRUE(b.isNone());
        EXPECT_EQ(text->retainCount(), textBase + 2);
        // c drops the text, leaving a as its only extra holder, and takes the member, which m and
        // c now both hold.
        c = m; // gives up the text
        EXPECT_EQ(text->retainCount(), textBase + 1);
        EXPECT_EQ(member->retainCount(), memberBase + 2);
        // The reference makes source and target the same object for both a copy and a move.
        // Neither may change the count or empty the value.
        CVObjectValue &self = c;
        c = self;
        c = std::move(self);
        EXPECT_EQ(member->retainCount(), memberBase + 2);
        c = CVObjectValue(DecimalNumber(5));
        EXPECT_EQ(member->retainCount(), memberBase + 1);
        // a gives up the last extra reference to the text and takes over m's reference to the
        // member, so the member's count does not rise.
        a = std::move(m);
        EXPECT_EQ(text->retainCount(), textBase);
        EXPECT_EQ(member->retainCount(), memberBase + 1);
        EXPECT_EQ(CVObjectValue(text.get()), CVObjectValue(text.get()));
        // Texts are equal only if they are the same object: a second storage with the same
        // characters differs.
        EXPECT_NE(CVObjectValue(text.get()), CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("abc"))));
    }
    // Leaving the block destroyed the values, so both counts must be back at their starting point.
    EXPECT_EQ(text->retainCount(), textBase);
    EXPECT_EQ(member->retainCount(), memberBase);
    // The last reference may be the value's own.
    CVObjectValue last(platform::make<CVTextStorage>(QStringLiteral("only")));
    // The temporary reference is gone by now, so the value is the sole owner and the assignment
    // below must free the text.
    EXPECT_EQ(last.textStorage()->retainCount(), 1);
    last = CVObjectValue::checkbox(2);
    EXPECT_EQ(last.checkboxState(), 2);
    // The state is kept as a signed number, so a negative one must come back unchanged.
    EXPECT_EQ(CVObjectValue::checkbox(-7).checkboxState(), -7);
}

} // namespace
