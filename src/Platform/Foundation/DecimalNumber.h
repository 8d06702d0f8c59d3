#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <cstdint>

namespace platform {

// A base-ten number of up to 38 significant digits: mantissa * 10^exponent
// with the exponent in [-128, 127]. Sums, differences and products that fit
// are exact (0.1 + 0.2 == 0.3); anything longer is rounded to 38 digits.
// Overflow and division by zero give NaN ("not a number") and are reported
// through the CalculationError of the explicit functions, never thrown.
// Values are kept compact (no trailing zeros in the mantissa), so equal
// numbers have equal representations.
class DecimalNumber {
public:
    enum RoundingMode {
        RoundPlain,   // half away from zero
        RoundDown,    // towards negative infinity
        RoundUp,      // towards positive infinity
        RoundBankers, // half to even
    };
    enum CalculationError {
        NoError,
        LossOfPrecision, // the exact result needed more than 38 digits
        Underflow,       // too small: the result is zero
        Overflow,        // too large: the result is NaN
        DivideByZero,    // the result is NaN
    };

    static constexpr int MaxDigits = 38;
    static constexpr int MaxExponent = 127;
    static constexpr int MinExponent = -128;

    constexpr DecimalNumber() = default; // zero
    explicit DecimalNumber(qint64 value);
    explicit DecimalNumber(quint64 value, bool negative = false);
    explicit DecimalNumber(int value) : DecimalNumber(qint64(value)) {}

    // mantissa * 10^exponent; rounded when the mantissa has more than 38 digits.
    static DecimalNumber decimalNumberWithMantissaExponentIsNegative(quint64 mantissa, int exponent, bool negative);
    static DecimalNumber notANumber();
    static DecimalNumber zero() { return DecimalNumber(); }
    static DecimalNumber one() { return DecimalNumber(qint64(1)); }
    static DecimalNumber maximumDecimalNumber();
    static DecimalNumber minimumDecimalNumber();

    // Plain decimal text: optional blanks, sign, digits with at most one
    // decimal separator, optional exponent ("e" or "E" with a sign), optional
    // blanks. Anything else, or no digit at all, gives NaN. Locale-independent.
    static DecimalNumber fromString(QStringView text, QChar decimalSeparator = u'.');
    // The shortest text that reads back as the same double; NaN and
    // infinities give NaN.
    static DecimalNumber fromDouble(double value);

    // Plain decimal text without exponent: "123.45", "-0.001", "NaN".
    QString toString(QChar decimalSeparator = u'.') const;
    QString stringValue() const { return toString(); }
    double doubleValue() const;
    // Truncated towards zero; *ok is false (and 0 answered) for NaN and for
    // values outside the range of the type.
    qint64 toInt64(bool *ok = nullptr) const;

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_mantissa == 0; }
    bool isNegative() const { return m_negative; }
    int exponent() const { return m_exponent; }
    // The digits of the compact mantissa as text (empty for NaN).
    QString mantissaDigits() const;

    // The platform's decimal arithmetic: the result and what happened.
    static CalculationError add(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                RoundingMode mode = RoundPlain);
    static CalculationError subtract(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                     RoundingMode mode = RoundPlain);
    static CalculationError multiply(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                     RoundingMode mode = RoundPlain);
    static CalculationError divide(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                   RoundingMode mode = RoundPlain);
    // Rounds to `scale` digits after the decimal point (a negative scale
    // rounds to tens, hundreds, ...).
    static CalculationError round(DecimalNumber &result, const DecimalNumber &number, int scale, RoundingMode mode);

    DecimalNumber decimalNumberByAdding(const DecimalNumber &other) const { return *this + other; }
    DecimalNumber decimalNumberBySubtracting(const DecimalNumber &other) const { return *this - other; }
    DecimalNumber decimalNumberByMultiplyingBy(const DecimalNumber &other) const { return *this * other; }
    DecimalNumber decimalNumberByDividingBy(const DecimalNumber &other) const { return *this / other; }
    DecimalNumber rounded(int scale, RoundingMode mode = RoundPlain) const;
    DecimalNumber negated() const;

    friend DecimalNumber operator+(const DecimalNumber &a, const DecimalNumber &b);
    friend DecimalNumber operator-(const DecimalNumber &a, const DecimalNumber &b);
    friend DecimalNumber operator*(const DecimalNumber &a, const DecimalNumber &b);
    friend DecimalNumber operator/(const DecimalNumber &a, const DecimalNumber &b);
    DecimalNumber operator-() const { return negated(); }
    DecimalNumber &operator+=(const DecimalNumber &b) { return *this = *this + b; }
    DecimalNumber &operator-=(const DecimalNumber &b) { return *this = *this - b; }
    DecimalNumber &operator*=(const DecimalNumber &b) { return *this = *this * b; }
    DecimalNumber &operator/=(const DecimalNumber &b) { return *this = *this / b; }

    // -1, 0 or 1. NaN equals NaN and orders before every number, so that
    // sorting and the minimum and maximum summaries see a total order.
    int compare(const DecimalNumber &other) const;
    friend bool operator==(const DecimalNumber &a, const DecimalNumber &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const DecimalNumber &a, const DecimalNumber &b)
    {
        const int c = a.compare(b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

    size_t hashValue(size_t seed) const noexcept;

    // The exact representation in 10 bytes when the mantissa fits 64 bits
    // (nearly every number), for holders that keep many numbers.
    struct SmallParts {
        quint64 mantissa;
        qint8 exponent;
        quint8 flags; // 1: negative, 2: not a number
    };
    bool getSmallParts(SmallParts *parts) const;
    static DecimalNumber fromSmallParts(const SmallParts &parts);

private:
    using Mantissa = unsigned __int128;
    friend struct DecimalOps;

    Mantissa m_mantissa = 0;
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

inline size_t qHash(const DecimalNumber &number, size_t seed = 0) noexcept
{
    return number.hashValue(seed);
}

} // namespace platform
