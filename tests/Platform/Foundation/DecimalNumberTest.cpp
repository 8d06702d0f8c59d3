/*
 * Holds decimal arithmetic to exact digits: the four operations, rounding, ordering, hashing, text
 * and conversions. Table cases go in as text through D() and are compared as text through S(), so
 * a result must have the right digits and also print in its shortest form. Numbers carry up to 38
 * significant digits and a power of ten from -128 to 127, and many cases sit at those edges. The
 * last test needs no table: it works out each expected sum and product in 128-bit integers and
 * compares.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/DecimalOrderKey.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

using platform::DecimalNumber;
using Error = DecimalNumber::CalculationError;

namespace {

// Text that does not parse becomes NaN instead of stopping the test, so a mistyped table entry
// shows up as NaN in the result.
DecimalNumber D(const char *text)
{
    return DecimalNumber::fromString(QString::fromLatin1(text));
}

std::string S(const DecimalNumber &n)
{
    return n.toString().toStdString();
}

// The largest mantissa. Adding 1 gives 10 to the power 38, which is again exact because it needs a
// single digit and an exponent.
const char *const k38Nines = "99999999999999999999999999999999999999";

} // namespace

TEST(DecimalNumber, ArithmeticTable)
{
    enum Op { Add, Sub, Mul, Div };
    struct Case {
        Op op;
        const char *a;
        const char *b;
        const char *result;
        // Checked apart from the digits, since the result is set in either case: rounded for
        // LossOfPrecision, zero for Underflow, NaN for Overflow and DivideByZero. A NaN operand
        // gives NaN with NoError.
        Error error;
    };
    // A sum that needs a 39th digit is rounded, halves away from zero:
    // 12345678901234567890123456789012345678 plus 0.5 ends in 679, plus 0.4 stays at 678. The
    // product of the two 20-digit numbers has 40 digits but ends in two zeros, so it fits in 38
    // and counts as exact.
    const Case cases[] = {
        {Add, "0.1", "0.2", "0.3", DecimalNumber::NoError},
        {Add, "1.5", "-1.5", "0", DecimalNumber::NoError},
        {Add, "0.5", "0.5", "1", DecimalNumber::NoError},
        {Add, "-2.75", "1.5", "-1.25", DecimalNumber::NoError},
        {Add, k38Nines, "1", "100000000000000000000000000000000000000", DecimalNumber::NoError},
        {Add, "12345678901234567890123456789012345678", "0.5", "12345678901234567890123456789012345679",
         DecimalNumber::LossOfPrecision},
        {Add, "12345678901234567890123456789012345678", "0.4", "12345678901234567890123456789012345678",
         DecimalNumber::LossOfPrecision},
        {Add, "1e30", "1e-30", "1000000000000000000000000000000", DecimalNumber::LossOfPrecision},
        {Sub, "0.3", "0.1", "0.2", DecimalNumber::NoError},
        {Sub, "1", "0.0000000001", "0.9999999999", DecimalNumber::NoError},
        {Sub, "0.1", "0.3", "-0.2", DecimalNumber::NoError},
        // The tiny operand only decides the rounding of the large one.
        {Sub, "1e40", "1e-100", "10000000000000000000000000000000000000000", DecimalNumber::LossOfPrecision},
        {Mul, "0.1", "0.1", "0.01", DecimalNumber::NoError},
        {Mul, "-1.5", "4", "-6", DecimalNumber::NoError},
        {Mul, "12345678901234567890", "98765432109876543210", "1219326311370217952237463801111263526900",
         DecimalNumber::NoError},
        {Mul, k38Nines, k38Nines, "9999999999999999999999999999999999999800000000000000000000000000000000000000",
         DecimalNumber::LossOfPrecision},
        {Mul, "0", "-5", "0", DecimalNumber::NoError},
        {Div, "1", "4", "0.25", DecimalNumber::NoError},
        {Div, "10", "4", "2.5", DecimalNumber::NoError},
        {Div, "-7", "2", "-3.5", DecimalNumber::NoError},
        {Div, "1", "3", "0.33333333333333333333333333333333333333", DecimalNumber::LossOfPrecision},
        {Div, "2", "3", "0.66666666666666666666666666666666666667", DecimalNumber::LossOfPrecision},
        {Div, "1", "7", "0.14285714285714285714285714285714285714", DecimalNumber::LossOfPrecision},
        {Div, "6", "1.5", "4", DecimalNumber::NoError},
        {Div, "1", k38Nines, "0.00000000000000000000000000000000000001", DecimalNumber::LossOfPrecision},
        {Div, "0", "3", "0", DecimalNumber::NoError},
        {Div, "1", "0", "NaN", DecimalNumber::DivideByZero},
        {Div, "0", "0", "NaN", DecimalNumber::DivideByZero},
        {Mul, "1e100", "1e100", "NaN", DecimalNumber::Overflow},
        {Mul, "1e-100", "1e-100", "0", DecimalNumber::Underflow},
        {Add, "NaN", "1", "NaN", DecimalNumber::NoError},
    };
    for (const Case &c : cases) {
        // The operation is shown by its enum value, so 1 / 0 reads "1 op3 0".
        SCOPED_TRACE(std::string(c.a) + " op" + std::to_string(c.op) + " " + c.b);
        DecimalNumber r;
        Error e = DecimalNumber::NoError;
        switch (c.op) {
        case Add: e = DecimalNumber::add(r, D(c.a), D(c.b)); break;
        case Sub: e = DecimalNumber::subtract(r, D(c.a), D(c.b)); break;
        case Mul: e = DecimalNumber::multiply(r, D(c.a), D(c.b)); break;
        case Div: e = DecimalNumber::divide(r, D(c.a), D(c.b)); break;
        }
        EXPECT_EQ(S(r), c.result);
        EXPECT_EQ(e, c.error);
    }
}

TEST(DecimalNumber, OperatorsAreExactForCents)
{
    EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
    // The digits a binary double prints for 0.1 + 0.2.
    EXPECT_NE(D("0.1") + D("0.2"), D("0.30000000000000004"));
    DecimalNumber sum;
    for (int i = 0; i < 1000; ++i)
        sum += D("0.01");
    // A thousand steps of 0.01 land on 10 exactly, where binary fractions would drift.
    EXPECT_EQ(sum, DecimalNumber(10));
    EXPECT_EQ(S(sum), "10");
    EXPECT_EQ(S(D("19.99") * DecimalNumber(3)), "59.97");
    // Division by zero through the operator is NaN, never a crash.
    EXPECT_TRUE((DecimalNumber(1) / DecimalNumber()).isNaN());
}

TEST(DecimalNumber, CompareAndEquality)
{
    // Order keys must order exactly as compare() does, across signs, places and mantissa lengths.
    const char *ascending[] = {"NaN", "-1e127", "-" "99999999999999999999999999999999999999", "-10", "-9.99", "-1.5",
                               "-1.05", "-0.0001", "-1e-128", "0", "1e-128", "0.00001", "0.0001", "0.3", "1",
                               "1.05", "1.5", "9.99", "10", "10.000000000000000000000000000000000001", k38Nines,
                               "1e127"};
    const size_t n = sizeof ascending / sizeof *ascending;
    // The position in the table is the expected order, so every pair is tried both ways round, and
    // each number against itself. NaN comes first: it sorts below all numbers, and the keys must
    // agree.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            const int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(D(ascending[i]).compare(D(ascending[j])), expected);
            // Exactly -1, 0 or 1 is required, not just the right sign.
            EXPECT_EQ(platform::decimalOrderKey(D(ascending[i])).compare(platform::decimalOrderKey(D(ascending[j]))), expected);
        }
    }
    // A key may not depend on how the number was written: trailing zeros and the sign of zero
    // leave no trace in it.
    EXPECT_EQ(platform::decimalOrderKey(D("1.50")).compare(platform::decimalOrderKey(D("1.5"))), 0);
    EXPECT_EQ(platform::decimalOrderKey(D("-0")).compare(platform::decimalOrderKey(D("0"))), 0);
    EXPECT_EQ(D("1.50"), D("1.5"));
    EXPECT_EQ(D("-0"), D("0"));
    EXPECT_EQ(D("100"), D("1e2"));
    // Equal numbers must hash alike, or a QHash would keep 1.50 and 1.5 as two keys.
    EXPECT_EQ(qHash(D("1.50")), qHash(D("1.5")));
    EXPECT_EQ(qHash(D("100")), qHash(DecimalNumber(100)));
    // NaN equals NaN here, unlike in floating point.
    EXPECT_EQ(D("NaN"), DecimalNumber::notANumber());
    EXPECT_TRUE(D("2.5") > D("2.4999999999999999999999999999999999999"));
}

TEST(DecimalNumber, TravelsInAQVariant)
{
    const QVariant v = QVariant::fromValue(D("0.3"));
    EXPECT_EQ(v.value<DecimalNumber>(), D("0.1") + D("0.2"));
    // Variants compare by the number they hold, so 0.30 matches 0.3.
    EXPECT_EQ(v, QVariant::fromValue(D("0.30")));
    EXPECT_NE(v, QVariant::fromValue(D("0.31")));
}

TEST(DecimalNumber, RoundingTable)
{
    // value, scale, plain, down, up, bankers
    struct Case {
        const char *value;
        // Digits kept after the point; a negative scale rounds to the left of it, so 1234.5 at -2
        // becomes 1200.
        int scale;
        // Plain takes halves away from zero (-1.25 to -1.3) and bankers takes them to the even
        // digit (1.25 to 1.2, 1.35 to 1.4). Down and up go toward minus and plus infinity, not
        // toward or away from zero: -1.2 goes down to -2 and up to -1.
        const char *plain, *down, *up, *bankers;
    };
    // Only an exact half is a tie: 2.5 goes to 2 with bankers rounding, 2.5000001 to 3. A carry
    // may lengthen the number, as 9.99 at scale 1 becomes 10, and a scale finer than the digits
    // present changes nothing.
    const Case cases[] = {
        {"1.2", 0, "1", "1", "2", "1"},
        {"1.21", 1, "1.2", "1.2", "1.3", "1.2"},
        {"-1.0", 0, "-1", "-1", "-1", "-1"},
        {"-1.2", 0, "-1", "-2", "-1", "-1"},
        {"-1.21", 1, "-1.2", "-1.3", "-1.2", "-1.2"},
        {"-1.25", 1, "-1.3", "-1.3", "-1.2", "-1.2"},
        {"1.25", 1, "1.3", "1.2", "1.3", "1.2"},
        {"1.35", 1, "1.4", "1.3", "1.4", "1.4"},
        {"2.5", 0, "3", "2", "3", "2"},
        {"3.5", 0, "4", "3", "4", "4"},
        {"2.5000001", 0, "3", "2", "3", "3"},
        {"0.004", 2, "0", "0", "0.01", "0"},
        {"-0.004", 2, "0", "-0.01", "0", "0"},
        {"1234.5", -2, "1200", "1200", "1300", "1200"},
        {"9.99", 1, "10", "9.9", "10", "10"},
        {"123.456", 5, "123.456", "123.456", "123.456", "123.456"},
        {"0.5", -3, "0", "0", "1000", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " scale " + std::to_string(c.scale));
        const DecimalNumber v = D(c.value);
        // Compared as text so that a negative number rounded away to nothing must print "0",
        // without a minus sign.
        EXPECT_EQ(S(v.rounded(c.scale, DecimalNumber::RoundPlain)), c.plain);
        EXPECT_EQ(S(v.rounded(c.scale, DecimalNumber::RoundDown)), c.down);
        EXPECT_EQ(S(v.rounded(c.scale, DecimalNumber::RoundUp)), c.up);
        EXPECT_EQ(S(v.rounded(c.scale, DecimalNumber::RoundBankers)), c.bankers);
    }
    EXPECT_TRUE(DecimalNumber::notANumber().rounded(2).isNaN());
    // Rounding the largest number up to a coarse scale cannot be represented.
    DecimalNumber r;
    // The largest number is 38 nines followed by 127 zeros. The next multiple of 10 to the power
    // 150 above it is 10 to the power 165, one step past the range.
    EXPECT_EQ(DecimalNumber::round(r, DecimalNumber::maximumDecimalNumber(), -150, DecimalNumber::RoundUp),
              DecimalNumber::Overflow);
    EXPECT_TRUE(r.isNaN());
}

TEST(DecimalNumber, TextInAndOut)
{
    struct Case {
        const char *text;
        const char *plain; // toString() of the parse
    };
    // The whole text has to be a number, or the result is NaN; blanks around it are allowed.
    // Digits past the 38th are rounded off: the 44-digit entry keeps 38, the last going from 8 to
    // 9, and ends in six zeros. Too small an exponent gives 0, too large a one gives NaN.
    // 18446744073709551615 is the largest value in 64 bits, and the entry after it is one more.
    const Case cases[] = {
        {"123.45", "123.45"},
        {"  -0.001 ", "-0.001"},
        {"+7", "7"},
        {"1.50", "1.5"},
        {"000120", "120"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1e3", "1000"},
        {"2.5E-3", "0.0025"},
        {"1e-130", "0"},
        {"1e200", "NaN"},
        {"12345678901234567890123456789012345678901234", "12345678901234567890123456789012345679000000"},
        // Digits around what one word holds (up to 19), leading zeros not counted.
        {"1234567890123456789", "1234567890123456789"},
        {"12345678901234567890", "12345678901234567890"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {"99999999999999999999", "99999999999999999999"},
        {"-9999999999999999999.5", "-9999999999999999999.5"},
        {"0000000000000000000000012345678901234567890", "12345678901234567890"},
        {"0.00000000001234567890123456789", "0.00000000001234567890123456789"},
        {"", "NaN"},
        {"-", "NaN"},
        {".", "NaN"},
        {"abc", "NaN"},
        {"1.2.3", "NaN"},
        {"12abc", "NaN"},
        {"1e", "NaN"},
        {"1,5", "NaN"},
        {"NaN", "NaN"},
        {"1e99999999999", "NaN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(S(D(c.text)), c.plain);
    }
    // The decimal separator is whatever the caller passes: the comma refused in the table above is
    // accepted here.
    EXPECT_EQ(S(DecimalNumber::fromString(u"1,5", u',')), "1.5");
    EXPECT_EQ(D("-1234.5").toString(u',').toStdString(), "-1234,5");
    // 38 digits and 127 zeros, printed in full without an exponent.
    EXPECT_EQ(S(DecimalNumber::maximumDecimalNumber()).size(), 38u + 127u);
    // The plain text reads back as the same number at the extremes.
    for (const DecimalNumber &n : {DecimalNumber::maximumDecimalNumber(), DecimalNumber::minimumDecimalNumber(),
                                   D("1e-128"), D("-0.00000000000000000000000000000000000001")})
        EXPECT_EQ(DecimalNumber::fromString(n.toString()), n);
}

TEST(DecimalNumber, IntegerAndDoubleConversions)
{
    // The magnitude of this value has no positive counterpart in qint64, so the conversion cannot
    // simply negate it.
    EXPECT_EQ(S(DecimalNumber(std::numeric_limits<qint64>::min())), "-9223372036854775808");
    EXPECT_EQ(S(DecimalNumber(std::numeric_limits<quint64>::max())), "18446744073709551615");
    bool ok = false;
    // The fraction is cut off toward zero, not rounded: -12.9 gives -12.
    EXPECT_EQ(D("-12.9").toInt64(&ok), -12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(D("-9223372036854775808").toInt64(&ok), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(ok);
    // A number out of range gives 0, and so does 1e-50 further down; only ok tells the refusal
    // from a true zero.
    EXPECT_EQ(D("9223372036854775808").toInt64(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(D("1e30").toInt64(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DecimalNumber::notANumber().toInt64(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(D("1e-50").toInt64(&ok), 0);
    EXPECT_TRUE(ok);

    // A double is taken by its short decimal form, not by its exact binary value, which for 0.1
    // has many more digits.
    EXPECT_EQ(DecimalNumber::fromDouble(0.1), D("0.1"));
    EXPECT_EQ(DecimalNumber::fromDouble(-1234567890.5), D("-1234567890.5"));
    EXPECT_EQ(DecimalNumber::fromDouble(1e20), D("100000000000000000000"));
    EXPECT_TRUE(DecimalNumber::fromDouble(std::nan("")).isNaN());
    // Infinity has no decimal counterpart and becomes NaN.
    EXPECT_TRUE(DecimalNumber::fromDouble(HUGE_VAL).isNaN());
    EXPECT_EQ(D("0.1").doubleValue(), 0.1);
    EXPECT_EQ(D("-2.5e-7").doubleValue(), -2.5e-7);
    EXPECT_TRUE(std::isnan(DecimalNumber::notANumber().doubleValue()));
    EXPECT_EQ(S(DecimalNumber::decimalNumberWithMantissaExponentIsNegative(12345, -2, true)), "-123.45");
}

// Random sums and products of small numbers checked against exact integer
// arithmetic in 128 bits.
TEST(DecimalNumber, RandomAgainstExactIntegers)
{
    // A fixed seed repeats the same numbers on every run.
    const unsigned seed = 20261212;
    std::printf("DecimalNumber random seed: %u\n", seed);
    std::mt19937_64 rng(seed);
    // Returns a random number and, through units, the same value counted in millionths, the
    // integer the checks below calculate with.
    auto randomValue = [&rng](qint64 &units) {
        // units * 10^-6, with up to 15 digits
        units = qint64(rng() % 1000000000000000ULL) * ((rng() & 1) ? -1 : 1);
        // From -6 to 0: the power of ten of the last digit that may be other than zero.
        const int exponent = int(rng() % 7) - 6;
        qint64 scale = 1;
        for (int i = 0; i < exponent + 6; ++i)
            scale *= 10;
        // Integer division clears the low digits. With exponent -2 the scale is 10000, and
        // 123456789 units become 123450000, which is 123.45.
        units = units / scale * scale;
        return DecimalNumber::decimalNumberWithMantissaExponentIsNegative(quint64(units < 0 ? -units : units), -6,
                                                                          units < 0);
    };
    for (int i = 0; i < 2000; ++i) {
        qint64 ua = 0, ub = 0;
        const DecimalNumber a = randomValue(ua);
        const DecimalNumber b = randomValue(ub);
        // Each operand is below 10 to the power 15, so a product is below 10 to the power 30. That
        // overflows 64 bits but fits in 128, and it stays under 38 digits, so nothing here may be
        // rounded.
        const __int128 sum = __int128(ua) + ub;
        const __int128 product = __int128(ua) * ub; // scale 10^-12
        // v * 10^exponent, built from two exact 64-bit halves
        auto exact = [](__int128 v, int exponent) {
            const bool negative = v < 0;
            // Converted to unsigned before negating, which is defined for every value.
            const unsigned __int128 m = negative ? -(unsigned __int128)v : (unsigned __int128)v;
            // Split at 10 to the power 12, since the mantissa argument is 64 bits wide:
            // 5000000000007 becomes 5 with the exponent raised by 12, and 7. Both halves carry the
            // sign, so adding them restores the value.
            const DecimalNumber high = DecimalNumber::decimalNumberWithMantissaExponentIsNegative(
                quint64(m / 1000000000000ULL), exponent + 12, negative);
            const DecimalNumber low = DecimalNumber::decimalNumberWithMantissaExponentIsNegative(
                quint64(m % 1000000000000ULL), exponent, negative);
            return high + low;
        };
        const DecimalNumber expectedSum = exact(sum, -6);
        const DecimalNumber expectedProduct = exact(product, -12);
        ASSERT_EQ(a + b, expectedSum) << S(a) << " + " << S(b);
        ASSERT_EQ(a - b + b, a) << S(a) << " - " << S(b);
        ASSERT_EQ(a * b, expectedProduct) << S(a) << " * " << S(b);
        // Dividing the exact product by b must give back a to the last digit; zero is left out as
        // it would give NaN.
        if (!b.isZero())
            ASSERT_EQ((a * b) / b, a) << S(a) << " * " << S(b) << " / " << S(b);
        ASSERT_EQ(a.compare(b), ua < ub ? -1 : ua > ub ? 1 : 0);
        ASSERT_EQ(platform::decimalOrderKey(a).compare(platform::decimalOrderKey(b)), a.compare(b)) << S(a) << " vs " << S(b);
        // A product has other digits and another scale than its factor, which tests keys of unlike
        // shape against each other.
        ASSERT_EQ(platform::decimalOrderKey(a * b).compare(platform::decimalOrderKey(a)), (a * b).compare(a)) << S(a * b) << " vs " << S(a);
    }
}
