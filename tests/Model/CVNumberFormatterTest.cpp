/*
 * Checks how numbers are turned into text and back: lenient parsing, logged refusals, formats with
 * separate parts for positive, zero and negative numbers, and separators taken from the user's
 * settings. Further tests cover the free functions that expand or shorten format strings and pick
 * a number out of text. Expected numbers are built from decimal text, so comparisons are exact.
 */
#include "support/LogCapture.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::DecimalNumber;

namespace {

// Goes through text rather than a double, so that a value such as 1234567.891 carries no binary
// rounding into the comparison.
DecimalNumber dec(const char *text) { return DecimalNumber::fromString(QString::fromUtf8(text)); }

} // namespace

TEST(CVNumberFormatter, ForgivingInput)
{
    CVNumberFormatter f;
    // Parentheses make a number negative, while spaces, commas and the currency sign are dropped.
    // Letters after the digits end the number, so "12abc" reads as 12.
    const struct {
        const char *text;
        const char *number;
    } cases[] = {
        {"(1,234.50)", "-1234.5"}, {"1 234", "1234"},   {"1,234.5", "1234.5"}, {"-12", "-12"},
        {"$ 12.30", "12.3"},       {"0.00", "0"},      {" 7 ", "7"},         {"12abc", "12"},
    };
    for (const auto &c : cases) {
        CVObjectValue value;
        ASSERT_TRUE(f.getObjectValueForString(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_EQ(value.decimalNumber(), dec(c.number)) << c.text;
    }
}

TEST(CVNumberFormatter, RefusalIsLogged)
{
    CVNumberFormatter f;
    // Has to exist before the conversions, since it can only collect what is logged from here on.
    LogCapture log;
    QString error;
    // A null result pointer is allowed when only the verdict is wanted.
    EXPECT_FALSE(f.getObjectValueForString(nullptr, QStringLiteral("abc"), &error));
    EXPECT_FALSE(f.getObjectValueForString(nullptr, QStringLiteral("1.2.3"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Each refusal logs exactly one line. The assertion stops the test on a wrong count, so
    // reading the first line below stays within bounds.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines.at(0).startsWith(QStringLiteral("Unable to convert string 'abc' (trimmed to '') to number; ")));
}

TEST(CVNumberFormatter, ThreePartFormatsAndSeparators)
{
    // The thousands separator comes first, then the decimal one. The format string itself is still
    // written with commas and a point, and these two characters replace them in the output.
    CVNumberFormatter f(CVNumberFormatter::DefaultFormat, u'.', u',');
    EXPECT_EQ(f.stringForNumber(dec("1234567.891")), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(f.stringForNumber(dec("-1234.5")), QStringLiteral("-1.234,50"));
    // 0.001 rounds away at two places but still prints as a padded zero.
    EXPECT_EQ(f.stringForNumber(dec("0.001")), QStringLiteral("0,00"));
    CVObjectValue value;
    // Parsing follows the formatter's own separators: the point in "1.234,5" groups digits and the
    // comma starts the fraction.
    ASSERT_TRUE(f.getObjectValueForString(&value, QStringLiteral("1.234,5"), nullptr));
    EXPECT_EQ(value.decimalNumber(), dec("1234.5"));

    // The parts are positive, zero and negative in that order. The negative part supplies its own
    // parentheses, so -5 gives "($5.00)" without a minus sign, and reading "($1,000.00)" gives
    // -1000.
    CVNumberFormatter g(QStringLiteral("$#,##0.00;zero;($#,##0.00)"), u',', u'.');
    EXPECT_EQ(g.stringForNumber(dec("-5")), QStringLiteral("($5.00)"));
    EXPECT_EQ(g.stringForNumber(DecimalNumber()), QStringLiteral("zero"));
    ASSERT_TRUE(g.getObjectValueForString(&value, QStringLiteral("($1,000.00)"), nullptr));
    EXPECT_EQ(value.decimalNumber(), dec("-1000"));

    CVNumberFormatter h(QStringLiteral("0.##"), u',', u'.');
    // A # place prints only if it has a digit to show, so 2.5 is not padded to 2.50. -2.004 rounds
    // to -2 and drops the decimal point too.
    EXPECT_EQ(h.stringForNumber(dec("2.5")), QStringLiteral("2.5"));
    EXPECT_EQ(h.stringForNumber(dec("-2.004")), QStringLiteral("-2"));
}

TEST(CVNumberFormatter, DefaultTakesTheUsersSeparators)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    // The two separators are swapped against the usual ones, so the expected "1.234,50" can only
    // come from these settings.
    defaults.setObjectForKey(QStringLiteral("."), QStringLiteral("NSThousandsSeparator"));
    defaults.setObjectForKey(QStringLiteral(","), QStringLiteral("NSDecimalSeparator"));
    auto f = CVNumberFormatter::defaultFormatterWithDefaults(defaults);
    EXPECT_EQ(f->format(), CVNumberFormatter::DefaultFormat);
    EXPECT_EQ(f->stringForNumber(dec("1234.5")), QStringLiteral("1.234,50"));
    EXPECT_FALSE(f->isEqualToFormatter(platform::make<CVNumberFormatter>().get()));
    // Two separate formatters with the same settings are equal, so the difference found just above
    // comes from the separators and not from object identity.
    EXPECT_TRUE(platform::make<CVNumberFormatter>()->isEqualToFormatter(platform::make<CVNumberFormatter>().get()));
}

TEST(CVFormatterFunctions, NumberFormatStrings)
{
    // A single part is expanded to positive, zero and negative, the last with a minus sign in
    // front. A string that already has two parts is left as it is.
    EXPECT_EQ(CVFixNumberFormatString(QStringLiteral("0.00")), QStringLiteral("0.00;0.00;-0.00"));
    EXPECT_EQ(CVFixNumberFormatString(QString()), QString());
    EXPECT_EQ(CVFixNumberFormatString(QStringLiteral("0;-0")), QStringLiteral("0;-0"));
    // Shortening undoes the expansion: "#,##0" becomes "#,##0;#,##0;-#,##0" and comes back as
    // "#,##0". The default format has no such shorter form and is returned unchanged.
    EXPECT_EQ(CVMinimalNumberFormat(CVFixNumberFormatString(QStringLiteral("#,##0"))), QStringLiteral("#,##0"));
    EXPECT_EQ(CVMinimalNumberFormat(CVNumberFormatter::DefaultFormat), CVNumberFormatter::DefaultFormat);
    CVNumberFormatter f(QStringLiteral("0;0;-0"), u',', u'.');
    EXPECT_EQ(f.minimalFormat(), QStringLiteral("0"));
    EXPECT_EQ(CVFixDateFormatString(QStringLiteral("%Y-%m-%d")), QStringLiteral("%Y-%m-%d"));
}

TEST(CVFormatterFunctions, LocalizedNumberFromString)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    // This reader differs from the formatter above: parentheses do not negate, so "$(1,234.50)" is
    // positive, and a space ends the number, so "12 34" gives 12.
    const struct {
        const char *text;
        const char *number; // null: nothing
    } cases[] = {
        {"$(1,234.50)", "1234.5"}, {"12 34", "12"}, {"-7.25", "-7.25"}, {"abc", nullptr}, {"", nullptr}, {".5", "0.5"},
    };
    for (const auto &c : cases) {
        // The result is optional. A missing one is compared as not-a-number further down, so it
        // fails the check instead of being read while empty.
        const auto number = CVLocalizedNumberFromString(QString::fromUtf8(c.text), defaults);
        if (!c.number)
            EXPECT_FALSE(number) << c.text;
        else
            EXPECT_EQ(number.value_or(DecimalNumber::notANumber()), dec(c.number)) << c.text;
    }
}
