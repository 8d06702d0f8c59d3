/*
 * Does decimal arithmetic on numbers held as a mantissa of up to 38 digits, a power of ten, a sign
 * and a NaN flag. The public methods mostly hand over to DecimalOps, which computes in 128 bits
 * where that is enough and in a 256-bit Wide otherwise. Results then go through finish or
 * normalize, which round, check the exponent range and strip trailing zeros, so that equal values
 * end up with the same mantissa and exponent. hashValue depends on that form. A result too large
 * becomes NaN, and zero is stored without a sign.
 */
#include "DecimalNumber.h"
#include "DecimalOrderKey.h"

#include <QHashFunctions>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

using U128 = unsigned __int128;

// Holds 10^0 to 10^38, built at compile time. The multiplication after the last entry wraps, which
// is harmless because the type is unsigned and that product is not stored.
struct Pow10Table {
    U128 v[39];
    constexpr Pow10Table() : v()
    {
        U128 r = 1;
        for (int i = 0; i < 39; ++i) {
            v[i] = r;
            r *= 10;
        }
    }
};
constexpr Pow10Table kPow10;
// Twice this value still fits in 128 bits, so two mantissas below it can be added without
// overflow.
constexpr U128 kLimit = kPow10.v[38]; // the smallest mantissa with 39 digits

int digitCount(U128 m)
{
    // Walks up the table: 999 stops at 3 because it is below 10^3. Zero counts as one digit, and
    // everything from 10^38 up answers 39.
    int n = 1;
    while (n < 39 && m >= kPow10.v[n])
        ++n;
    return n;
}

// m % 10 == 0 without a 128-bit division: 2^64 leaves 1 modulo 5.
inline bool divisibleByTen(U128 m)
{
    // Zero passes this test, so a loop that strips trailing zeros has to deal with a zero mantissa
    // first or it would never end.
    const uint64_t lo = uint64_t(m);
    const uint64_t hi = uint64_t(m >> 64);
    if (lo & 1)
        return false;
    // Evenness is settled above, so only divisibility by five is left. For 2^64 + 4 =
    // 18446744073709551620, hi is 1 and lo is 4, which add up to 5.
    return (hi % 5 + lo % 5) % 5 == 0;
}

inline U128 divideByTen(U128 m)
{
    // A mantissa that fits in one word takes the cheaper 64-bit division.
    if ((m >> 64) == 0)
        return uint64_t(m) / 10;
    return m / 10;
}

// A 256-bit unsigned integer: room for every intermediate result (at most 77
// decimal digits), so nothing is lost before the final rounding.
struct Wide {
    // Least significant word first.
    uint64_t w[4] = {0, 0, 0, 0};

    static Wide from(U128 v)
    {
        Wide r;
        r.w[0] = uint64_t(v);
        r.w[1] = uint64_t(v >> 64);
        return r;
    }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    bool fits128() const { return (w[2] | w[3]) == 0; }
    U128 low128() const { return (U128(w[1]) << 64) | w[0]; }

    // Multiplies in place. A word times m plus the carry cannot overflow 128 bits, but a carry out
    // of the top word is lost, so callers have to keep the product below 2^256.
    void mulSmall(uint64_t m)
    {
        U128 carry = 0;
        for (uint64_t &limb : w) {
            const U128 p = U128(limb) * m + carry;
            limb = uint64_t(p);
            carry = p >> 64;
        }
    }
    // Long division from the top word down, leaving the quotient in place and returning the
    // remainder. As rem is always below d, each partial quotient fits in one word. d must not be
    // zero.
    uint64_t divSmall(uint64_t d)
    {
        U128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const U128 cur = (rem << 64) | w[i];
            w[i] = uint64_t(cur / d);
            rem = cur % d;
        }
        return uint64_t(rem);
    }
    void add(const Wide &o)
    {
        U128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const U128 s = U128(w[i]) + o.w[i] + carry;
            w[i] = uint64_t(s);
            carry = s >> 64;
        }
    }
    void sub(const Wide &o) // requires *this >= o
    {
        uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const uint64_t a = w[i];
            const uint64_t d = a - o.w[i] - borrow;
            // Equal words also borrow when a borrow is already pending: 5 - 5 - 1 wraps around
            // just as 4 - 5 does.
            borrow = (a < o.w[i] || (a == o.w[i] && borrow)) ? 1 : 0;
            w[i] = d;
        }
    }
    void increment()
    {
        // The carry moves on only while a word wraps to zero.
        for (uint64_t &limb : w)
            if (++limb != 0)
                break;
    }
    int cmp(const Wide &o) const
    {
        for (int i = 3; i >= 0; --i)
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        return 0;
    }
    bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
    void setBit(int i) { w[i / 64] |= uint64_t(1) << (i % 64); }

    void mulPow10(int n)
    {
        while (n > 0) {
            // 10^19 is the largest power of ten that fits in 64 bits, so larger powers are applied
            // in steps: n = 45 goes as 19, 19 and 7.
            const int c = std::min(n, 19);
            mulSmall(uint64_t(kPow10.v[c]));
            n -= c;
        }
    }
    // Divides by 10^n; answers whether a non-zero remainder was dropped.
    bool divPow10(int n)
    {
        bool dropped = false;
        while (n > 0) {
            // Nothing more can be dropped from zero, and leaving here keeps a huge n from costing
            // thousands of rounds.
            if (isZero())
                return dropped;
            const int c = std::min(n, 19);
            if (divSmall(uint64_t(kPow10.v[c])) != 0)
                dropped = true;
            n -= c;
        }
        return dropped;
    }
};

// Schoolbook multiplication by 64-bit words. Two mantissas of 38 digits give at most 76 digits,
// which fits in 256 bits.
Wide wideMultiply(U128 a, U128 b)
{
    const uint64_t x[2] = {uint64_t(a), uint64_t(a >> 64)};
    const uint64_t y[2] = {uint64_t(b), uint64_t(b >> 64)};
    Wide r;
    for (int i = 0; i < 2; ++i) {
        U128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            const U128 p = U128(x[i]) * y[j] + r.w[i + j] + carry;
            r.w[i + j] = uint64_t(p);
            carry = p >> 64;
        }
        r.w[i + 2] = uint64_t(carry);
    }
    return r;
}

// Quotient of num / d (d > 0, d < 2^127) and the remainder.
Wide wideDivide(const Wide &num, U128 d, U128 &rem)
{
    if ((d >> 64) == 0) {
        Wide q = num;
        rem = q.divSmall(uint64_t(d));
        return q;
    }
    // Binary long division, one bit of num per round. r stays below d, and d is below 2^127, so
    // the shift cannot push a bit out of 128.
    Wide q;
    U128 r = 0;
    for (int i = 255; i >= 0; --i) {
        r = (r << 1) | U128(num.bit(i));
        if (r >= d) {
            r -= d;
            q.setBit(i);
        }
    }
    rem = r;
    return q;
}

int wideDigitCount(const Wide &v)
{
    // Unlike digitCount, this answers 0 for zero.
    if (v.fits128() && v.low128() < kLimit)
        return v.isZero() ? 0 : digitCount(v.low128());
    // Takes digits off one at a time until the rest has at most 38, then adds the table's count
    // for that rest.
    Wide t = v;
    int n = 0;
    while (!t.fits128() || t.low128() >= kLimit) {
        t.divSmall(10);
        ++n;
    }
    return n + digitCount(t.low128());
}

QString mantissaText(U128 m)
{
    if (m == 0)
        return QStringLiteral("0");
    char buf[48];
    int pos = sizeof buf;
    while (m != 0) {
        buf[--pos] = char('0' + int(m % 10));
        m /= 10;
    }
    return QString::fromLatin1(buf + pos, int(sizeof buf) - pos);
}

} // namespace

// The arithmetic behind DecimalNumber, with access to its fields. The operations read what they
// need from their operands before they write the result, so the result may be the same object as
// an operand.
struct DecimalOps {
    using RoundingMode = DecimalNumber::RoundingMode;
    using CalculationError = DecimalNumber::CalculationError;

    static DecimalNumber nan()
    {
        DecimalNumber r;
        r.m_nan = true;
        return r;
    }

    // Rounds mag * 10^exp (plus a dropped fraction when sticky) to at most
    // 38 digits and an exponent of at least minExponent, then makes it compact.
    static CalculationError normalize(Wide mag, int exp, bool negative, bool sticky, RoundingMode mode,
                                      int minExponent, DecimalNumber &out)
    {
        // Callers without a limit of their own pass INT_MIN, which leaves MinExponent in force.
        const int floorExponent = std::max(minExponent, DecimalNumber::MinExponent);
        int drop = 0;
        // Two needs compete and the larger wins: cutting the digits past 38, and raising the
        // exponent to the floor. 123.456 is 123456 with exponent -3; with a floor of -1 and no
        // excess digits, drop is 2.
        if (!mag.fits128() || mag.low128() >= kLimit)
            drop = wideDigitCount(mag) - DecimalNumber::MaxDigits;
        drop = std::max(drop, floorExponent - exp);

        bool lost = sticky;
        int roundDigit = 0;
        bool rest = sticky;
        if (drop > 0) {
            // All dropped digits but the last only matter as zero or not; the last one to go is
            // the rounding digit. For 123456 and drop 2, the 6 sets rest, the 5 becomes roundDigit
            // and 1234 remains.
            if (mag.divPow10(drop - 1))
                rest = true;
            roundDigit = int(mag.divSmall(10));
            exp += drop;
            lost = rest || roundDigit != 0;
        }
        bool up = false;
        if (lost) {
            // mag has no sign, so going up means away from zero. RoundPlain takes 123.45 to 123.5
            // at one decimal, while RoundBankers gives 123.4, because the half is exact and 1234
            // is even. RoundDown goes towards minus infinity and RoundUp towards plus infinity, so
            // they look at the sign: -1.5 becomes -2 and -1.
            switch (mode) {
            case DecimalNumber::RoundPlain:
                up = roundDigit >= 5;
                break;
            case DecimalNumber::RoundBankers:
                up = roundDigit > 5 || (roundDigit == 5 && (rest || (mag.w[0] & 1)));
                break;
            case DecimalNumber::RoundDown:
                up = negative;
                break;
            case DecimalNumber::RoundUp:
                up = !negative;
                break;
            }
        }
        if (up) {
            mag.increment();
            // Thirty-eight nines plus one has 39 digits. It is exactly 10^38, so dividing by ten
            // loses nothing.
            if (mag.fits128() && mag.low128() == kLimit) {
                mag.divSmall(10);
                ++exp;
            }
        }
        U128 m = mag.low128();
        // A non-zero value that rounds to nothing reports Underflow. The default number is used so
        // that zero carries no sign or exponent.
        if (m == 0) {
            out = DecimalNumber();
            return lost ? DecimalNumber::Underflow : DecimalNumber::NoError;
        }
        while (divisibleByTen(m)) {
            m = divideByTen(m);
            ++exp;
        }
        // An exponent that is too high can still be held by moving zeros back into the mantissa,
        // as long as that stays within 38 digits. It stops at MaxExponent, so this form is unique
        // as well.
        while (exp > DecimalNumber::MaxExponent && m < kPow10.v[37]) {
            m *= 10;
            --exp;
        }
        if (exp > DecimalNumber::MaxExponent) {
            out = nan();
            return DecimalNumber::Overflow;
        }
        out.m_nan = false;
        out.m_mantissa = m;
        out.m_exponent = exp;
        out.m_negative = negative;
        return lost ? DecimalNumber::LossOfPrecision : DecimalNumber::NoError;
    }

    // The common fast case: an exact mantissa below 39 digits.
    static CalculationError finish(U128 m, int exp, bool negative, RoundingMode mode, DecimalNumber &out)
    {
        // Skips the 256-bit work when no rounding is needed. Whatever does not fit, be it too many
        // digits or an exponent out of range, goes to normalize below; zeros already stripped by
        // then do not change the value.
        if (m < kLimit && exp >= DecimalNumber::MinExponent) {
            if (m == 0) {
                out = DecimalNumber();
                return DecimalNumber::NoError;
            }
            while (divisibleByTen(m)) {
                m = divideByTen(m);
                ++exp;
            }
            if (exp <= DecimalNumber::MaxExponent) {
                out.m_nan = false;
                out.m_mantissa = m;
                out.m_exponent = exp;
                out.m_negative = negative;
                return DecimalNumber::NoError;
            }
        }
        return normalize(Wide::from(m), exp, negative, false, mode, INT_MIN, out);
    }

    static CalculationError add(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b, bool negateB,
                                RoundingMode mode)
    {
        if (a.m_nan || b.m_nan) {
            result = nan();
            return DecimalNumber::NoError;
        }
        // Subtraction is addition with the sign of b turned. It is worked out before result is
        // written, as result may be b itself.
        const bool bNegative = negateB ? !b.m_negative : b.m_negative;
        if (b.m_mantissa == 0) {
            result = a;
            return DecimalNumber::NoError;
        }
        if (a.m_mantissa == 0) {
            result = b;
            result.m_negative = bNegative;
            return DecimalNumber::NoError;
        }
        U128 ma = a.m_mantissa, mb = b.m_mantissa;
        int exp = std::min(a.m_exponent, b.m_exponent);
        bool aligned = true;
        if (a.m_exponent != b.m_exponent) {
            const int diff = std::abs(a.m_exponent - b.m_exponent);
            // The operand with the higher exponent is scaled down to the lower one. In 1.5 + 2 the
            // 2 becomes 20 at exponent -1, and 15 + 20 = 35 gives 3.5. The test on high keeps the
            // scaled mantissa below 10^38.
            U128 &high = a.m_exponent > b.m_exponent ? ma : mb;
            if (diff <= DecimalNumber::MaxDigits && high < kPow10.v[DecimalNumber::MaxDigits - diff])
                high *= kPow10.v[diff];
            else
                aligned = false;
        }
        if (aligned) {
            if (a.m_negative == bNegative)
                return finish(ma + mb, exp, a.m_negative, mode, result);
            // The smaller magnitude is taken from the larger one, which also gives the sign. Equal
            // magnitudes give 0, which finish stores without a sign.
            if (ma >= mb)
                return finish(ma - mb, exp, a.m_negative, mode, result);
            return finish(mb - ma, exp, bNegative, mode, result);
        }
        return addSlow(result, a, b, bNegative, mode);
    }

    // Operands too far apart to align in 128 bits: align at an exponent that
    // keeps every digit the result can hold and fold the rest into a sticky flag.
    static CalculationError addSlow(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                    bool bNegative, RoundingMode mode)
    {
        // One place above the leading digit: 250 has its top at 3.
        const int topA = a.m_exponent + digitCount(a.m_mantissa);
        const int topB = b.m_exponent + digitCount(b.m_mantissa);
        const int top = std::max(topA, topB);
        // At most 75 digits are kept below the higher top, so the sum has at most 76 and fits in a
        // Wide. That is far more than 38, so a cut never reaches the digits that decide the
        // result, and sticky stands in for the rest.
        const int exp = std::max(std::min(a.m_exponent, b.m_exponent), top - 75);
        auto scaled = [exp](const DecimalNumber &x, bool &dropped) {
            Wide v = Wide::from(x.m_mantissa);
            dropped = false;
            if (x.m_exponent >= exp)
                v.mulPow10(x.m_exponent - exp);
            else
                dropped = v.divPow10(exp - x.m_exponent);
            return v;
        };
        bool droppedA = false, droppedB = false;
        Wide va = scaled(a, droppedA);
        Wide vb = scaled(b, droppedB);
        const bool sticky = droppedA || droppedB; // at most one operand is ever cut
        if (a.m_negative == bNegative) {
            va.add(vb);
            return normalize(va, exp, a.m_negative, sticky, mode, INT_MIN, result);
        }
        // Different signs: the cut operand is the far smaller one, so the
        // exact result lies just below (big - cut): take one unit off and
        // keep the sticky fraction.
        const int c = va.cmp(vb);
        Wide big = c >= 0 ? va : vb;
        const Wide &small = c >= 0 ? vb : va;
        const bool negative = c >= 0 ? a.m_negative : bNegative;
        big.sub(small);
        // For 1e50 - 1e-40, exp is -24, big is 10^74 and the small operand is cut to 0 with sticky
        // set. Taking one off leaves 74 nines: RoundPlain brings that back to 1e50, while
        // RoundDown keeps 38 nines, just below it. Without this step RoundDown would answer 1e50,
        // which is too high.
        if (sticky) {
            Wide one = Wide::from(1);
            big.sub(one);
        }
        if (big.isZero() && !sticky) {
            result = DecimalNumber();
            return DecimalNumber::NoError;
        }
        return normalize(big, exp, negative, sticky, mode, INT_MIN, result);
    }

    static CalculationError multiply(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                     RoundingMode mode)
    {
        if (a.m_nan || b.m_nan) {
            result = nan();
            return DecimalNumber::NoError;
        }
        if (a.m_mantissa == 0 || b.m_mantissa == 0) {
            result = DecimalNumber();
            return DecimalNumber::NoError;
        }
        const bool negative = a.m_negative != b.m_negative;
        const int exp = a.m_exponent + b.m_exponent;
        // Two 64-bit mantissas have an exact 128-bit product. If it has 39 digits, finish passes
        // it on to normalize.
        if ((a.m_mantissa >> 64) == 0 && (b.m_mantissa >> 64) == 0)
            return finish(U128(uint64_t(a.m_mantissa)) * uint64_t(b.m_mantissa), exp, negative, mode, result);
        return normalize(wideMultiply(a.m_mantissa, b.m_mantissa), exp, negative, false, mode, INT_MIN,
                         result);
    }

    static CalculationError divide(DecimalNumber &result, const DecimalNumber &a, const DecimalNumber &b,
                                   RoundingMode mode)
    {
        if (a.m_nan || b.m_nan) {
            result = nan();
            return DecimalNumber::NoError;
        }
        // A zero divisor is tested before a zero dividend, so 0 / 0 is also NaN with DivideByZero.
        if (b.m_mantissa == 0) {
            result = nan();
            return DecimalNumber::DivideByZero;
        }
        if (a.m_mantissa == 0) {
            result = DecimalNumber();
            return DecimalNumber::NoError;
        }
        // Scale the dividend so that the quotient has at least 39 digits.
        const int k = DecimalNumber::MaxDigits + 1 + digitCount(b.m_mantissa) - digitCount(a.m_mantissa);
        Wide num = Wide::from(a.m_mantissa);
        num.mulPow10(k);
        U128 rem = 0;
        const Wide q = wideDivide(num, b.m_mantissa, rem);
        return normalize(q, a.m_exponent - b.m_exponent - k, a.m_negative != b.m_negative, rem != 0, mode, INT_MIN,
                         result);
    }

    static int compareMagnitude(const DecimalNumber &a, const DecimalNumber &b)
    {
        if (a.m_exponent == b.m_exponent)
            return a.m_mantissa == b.m_mantissa ? 0 : a.m_mantissa < b.m_mantissa ? -1 : 1;
        // Expects non-zero operands. The place of the leading digit decides without any scaling:
        // 300 has its top at 3 and 99 at 2.
        const int topA = a.m_exponent + digitCount(a.m_mantissa);
        const int topB = b.m_exponent + digitCount(b.m_mantissa);
        if (topA != topB)
            return topA < topB ? -1 : 1;
        // Same leading position: aligning keeps both within 38 digits.
        U128 ma = a.m_mantissa, mb = b.m_mantissa;
        if (a.m_exponent > b.m_exponent)
            ma *= kPow10.v[a.m_exponent - b.m_exponent];
        else
            mb *= kPow10.v[b.m_exponent - a.m_exponent];
        return ma == mb ? 0 : ma < mb ? -1 : 1;
    }

    // Builds a key whose parts, taken as top, high, low, order as the numbers do. The upper half
    // of top separates the classes: 1 for negative, 2 for zero, 3 for positive. NaN keeps the
    // default key.
    static DecimalOrderKey orderKey(const DecimalNumber &d)
    {
        DecimalOrderKey key;
        if (d.m_nan)
            return key;
        if (d.m_mantissa == 0) {
            key.top = 2u << 16;
            return key;
        }
        // The leading digit's place decides first; the mantissa scaled to 38
        // digits (below 2^127) breaks ties. Negative numbers reverse both.
        const int digits = digitCount(d.m_mantissa);
        // The offset keeps the place positive for small numbers, so that it orders correctly as
        // unsigned. 25 gives 258 and 250 gives 259; both have the same aligned mantissa, so the
        // place alone tells them apart.
        const quint32 place = quint32(d.m_exponent + digits + 256);
        U128 aligned = d.m_mantissa * kPow10.v[std::max(0, DecimalNumber::MaxDigits - digits)];
        if (d.m_negative) {
            key.top = (1u << 16) | (0xFFFFu - place);
            // Flipping all bits turns a larger magnitude into a smaller key, as a negative number
            // needs.
            aligned = ~aligned;
        } else {
            key.top = (3u << 16) | place;
        }
        key.high = quint64(aligned >> 64);
        key.low = quint64(aligned);
        return key;
    }

    static int compare(const DecimalNumber &a, const DecimalNumber &b)
    {
        // NaN equals NaN and comes before every number, which gives sorting a complete order.
        if (a.m_nan || b.m_nan)
            return a.m_nan == b.m_nan ? 0 : a.m_nan ? -1 : 1;
        const bool aZero = a.m_mantissa == 0, bZero = b.m_mantissa == 0;
        if (aZero || bZero) {
            if (aZero && bZero)
                return 0;
            if (aZero)
                return b.m_negative ? 1 : -1;
            return a.m_negative ? -1 : 1;
        }
        // With the signs equal, the magnitudes decide, and the answer is reversed for two negative
        // numbers.
        if (a.m_negative != b.m_negative)
            return a.m_negative ? -1 : 1;
        const int c = compareMagnitude(a, b);
        return a.m_negative ? -c : c;
    }

    // Reads optional blanks, a sign, digits with at most one separator, and an exponent. The whole
    // text has to match, so trailing letters, inner blanks or a second separator give NaN. ".5"
    // and "1." are accepted, but a lone separator is not.
    static DecimalNumber parse(QStringView text, QChar separator)
    {
        qsizetype i = 0, n = text.size();
        while (i < n && text[i].isSpace())
            ++i;
        while (n > i && text[n - 1].isSpace())
            --n;
        bool negative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            negative = text[i++] == u'-';
        // Up to 19 digits fit a word: the wide number (four words a digit) only past that.
        quint64 small = 0;
        bool isWide = false;
        Wide mag;
        int kept = 0;      // significant digits held in small or mag
        long long exp = 0; // adjustment of the exponent for digits not held or after the separator
        bool sticky = false;
        bool anyDigit = false;
        bool afterSeparator = false;
        for (; i < n; ++i) {
            const QChar c = text[i];
            if (c == separator && !afterSeparator) {
                afterSeparator = true;
                continue;
            }
            if (c < u'0' || c > u'9')
                break;
            anyDigit = true;
            const int d = c.unicode() - u'0';
            // Leading zeros are not held, but behind the separator they still shift the value:
            // "0.05" counts one place for the 0 and one for the 5, giving 5 at exponent -2.
            if (kept == 0 && d == 0) {
                if (afterSeparator)
                    --exp;
                continue;
            }
            // 76 digits are sure to fit in a Wide. Later digits are not stored: before the
            // separator each raises the exponent by one, and a non-zero one sets sticky so that
            // rounding knows of it.
            if (kept < 76) {
                // Nineteen digits stay below 10^19, which fits in 64 bits; the twentieth moves the
                // number into mag.
                if (!isWide && kept < 19) {
                    small = small * 10 + quint64(d);
                } else {
                    if (!isWide) {
                        mag = Wide::from(U128(small));
                        isWide = true;
                    }
                    mag.mulSmall(10);
                    mag.add(Wide::from(U128(d)));
                }
                ++kept;
                if (afterSeparator)
                    --exp;
            } else {
                if (d != 0)
                    sticky = true;
                if (!afterSeparator)
                    ++exp;
            }
        }
        if (!anyDigit)
            return nan();
        if (i < n && (text[i] == u'e' || text[i] == u'E')) {
            ++i;
            bool expNegative = false;
            if (i < n && (text[i] == u'-' || text[i] == u'+'))
                expNegative = text[i++] == u'-';
            // An e without a digit behind it makes the whole text invalid.
            if (i == n || text[i] < u'0' || text[i] > u'9')
                return nan();
            int value = 0;
            for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
                value = std::min(value * 10 + (text[i].unicode() - u'0'), 100000);
            exp += expNegative ? -value : value;
        }
        if (i != n)
            return nan();
        if (!isWide)
            mag = Wide::from(U128(small));
        // Zero is settled before the exponent counts, so "-0" and "0e99999" both give plain zero.
        if (mag.isZero())
            return DecimalNumber();
        DecimalNumber result;
        // The error code is dropped: too large a number shows as NaN, too small a one as zero, and
        // more than 38 digits are rounded.
        normalize(mag, int(std::clamp(exp, -1000000LL, 1000000LL)), negative, sticky, DecimalNumber::RoundPlain,
                  INT_MIN, result);
        return result;
    }
};

DecimalNumber::DecimalNumber(qint64 value)
{
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest qint64, whose magnitude 2^63 has no positive
    // qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    DecimalOps::finish(magnitude, 0, negative, RoundPlain, *this);
}

DecimalNumber::DecimalNumber(quint64 value, bool negative)
{
    DecimalOps::finish(value, 0, negative, RoundPlain, *this);
}

DecimalNumber DecimalNumber::decimalNumberWithMantissaExponentIsNegative(quint64 mantissa, int exponent,
                                                                         bool negative)
{
    DecimalNumber r;
    // Keeps the exponent arithmetic in normalize clear of int overflow without changing the
    // result. A mantissa of 1500 with exponent -2 is stored as 15 with exponent 0.
    exponent = std::clamp(exponent, -100000, 100000);
    DecimalOps::normalize(Wide::from(mantissa), exponent, negative, false, RoundPlain, INT_MIN, r);
    return r;
}

bool DecimalNumber::getSmallParts(SmallParts *parts) const
{
    // Answers false and leaves parts untouched when the mantissa needs more than 64 bits or the
    // exponent does not fit in a qint8.
    if ((m_mantissa >> 64) != 0 || m_exponent < -128 || m_exponent > 127)
        return false;
    parts->mantissa = quint64(m_mantissa);
    parts->exponent = qint8(m_exponent);
    parts->flags = quint8((m_negative ? 1 : 0) | (m_nan ? 2 : 0));
    return true;
}

// Takes the parts as they are, without stripping zeros or checking them. They should come from
// getSmallParts: 10 at exponent 0 would hash differently from 1 at exponent 1.
DecimalNumber DecimalNumber::fromSmallParts(const SmallParts &parts)
{
    DecimalNumber r;
    r.m_mantissa = parts.mantissa;
    r.m_exponent = parts.exponent;
    r.m_negative = (parts.flags & 1) != 0;
    r.m_nan = (parts.flags & 2) != 0;
    return r;
}

DecimalNumber DecimalNumber::notANumber()
{
    return DecimalOps::nan();
}

DecimalNumber DecimalNumber::maximumDecimalNumber()
{
    DecimalNumber r;
    r.m_mantissa = kLimit - 1;
    r.m_exponent = MaxExponent;
    return r;
}

// The most negative number, not the smallest positive one.
DecimalNumber DecimalNumber::minimumDecimalNumber()
{
    DecimalNumber r = maximumDecimalNumber();
    r.m_negative = true;
    return r;
}

DecimalNumber DecimalNumber::fromString(QStringView text, QChar decimalSeparator)
{
    return DecimalOps::parse(text, decimalSeparator);
}

DecimalNumber DecimalNumber::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    // Goes through the shortest text that reads back as the same double, so 0.1 becomes exactly
    // 0.1 and not the long binary fraction behind it. Infinities and NaN give NaN.
    return fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QString DecimalNumber::mantissaDigits() const
{
    return m_nan ? QString() : mantissaText(m_mantissa);
}

QString DecimalNumber::toString(QChar decimalSeparator) const
{
    if (m_nan)
        return QStringLiteral("NaN");
    if (m_mantissa == 0)
        return QStringLiteral("0");
    // Made as one string, its size known: a file writes one for every number it holds.
    char digits[48];
    int first = int(sizeof digits);
    U128 wide = m_mantissa;
    // Peels off digits from the end until the rest fits in 64 bits.
    while (wide > U128(std::numeric_limits<quint64>::max())) {
        digits[--first] = char('0' + int(wide % 10));
        wide /= 10;
    }
    // The rest in 64 bits: a 128-bit division is a call of its own.
    for (quint64 m = quint64(wide); m != 0; m /= 10)
        digits[--first] = char('0' + int(m % 10));
    const qsizetype count = qsizetype(sizeof digits) - first;
    const char *const digit = digits + first;
    const qsizetype fraction = m_exponent < 0 ? -qsizetype(m_exponent) : 0;
    // Must match the three branches below exactly, since the string starts uninitialized. With the
    // digits 25, exponent 2 gives "2500" (2 + 2), exponent -1 gives "2.5" (2 + 1) and exponent -4
    // gives "0.0025" (2 + 4).
    const qsizetype size = (m_negative ? 1 : 0)
        + (m_exponent >= 0 ? count + m_exponent : fraction >= count ? 2 + fraction : count + 1);
    QString out(size, Qt::Uninitialized);
    char16_t *at = reinterpret_cast<char16_t *>(out.data());
    if (m_negative)
        *at++ = u'-';
    if (m_exponent >= 0) {
        at = std::copy(digit, digit + count, at);
        at = std::fill_n(at, m_exponent, u'0');
    } else if (fraction >= count) {
        *at++ = u'0';
        *at++ = decimalSeparator.unicode();
        at = std::fill_n(at, fraction - count, u'0');
        at = std::copy(digit, digit + count, at);
    } else {
        at = std::copy(digit, digit + count - fraction, at);
        *at++ = decimalSeparator.unicode();
        at = std::copy(digit + count - fraction, digit + count, at);
    }
    Q_ASSERT(at == reinterpret_cast<char16_t *>(out.data()) + size);
    return out;
}

double DecimalNumber::doubleValue() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    // Digits and a power of ten, read by the C library (correctly rounded,
    // and without a decimal point there is nothing locale-dependent).
    const QByteArray text = (m_negative ? QByteArray("-") : QByteArray()) + mantissaText(m_mantissa).toLatin1() + 'e'
        + QByteArray::number(m_exponent);
    return std::strtod(text.constData(), nullptr);
}

// Cuts the fraction off towards zero, so -1.9 gives -1. NaN and values outside the qint64 range
// give 0 with ok set to false; ok may be null.
qint64 DecimalNumber::toInt64(bool *ok) const
{
    auto fail = [ok]() {
        if (ok)
            *ok = false;
        return qint64(0);
    };
    if (m_nan)
        return fail();
    U128 magnitude = m_mantissa;
    if (m_exponent < 0) {
        // More than 38 places to drop leaves nothing of a 38-digit mantissa, and the table has no
        // entry for it.
        magnitude = -m_exponent > MaxDigits ? 0 : magnitude / kPow10.v[-m_exponent];
    } else if (m_exponent > 0 && magnitude != 0) {
        // Tested before multiplying, so that the product stays at or below 2^64 and cannot wrap.
        // The exact range check follows.
        if (m_exponent > 19 || magnitude > (U128(1) << 64) / kPow10.v[m_exponent])
            return fail();
        magnitude *= kPow10.v[m_exponent];
    }
    // The negative side reaches one further, to -2^63.
    const U128 limit = m_negative ? (U128(1) << 63) : (U128(1) << 63) - 1;
    if (magnitude > limit)
        return fail();
    if (ok)
        *ok = true;
    return m_negative ? qint64(0 - uint64_t(magnitude)) : qint64(uint64_t(magnitude));
}

DecimalNumber::CalculationError DecimalNumber::add(DecimalNumber &result, const DecimalNumber &a,
                                                   const DecimalNumber &b, RoundingMode mode)
{
    return DecimalOps::add(result, a, b, false, mode);
}

DecimalNumber::CalculationError DecimalNumber::subtract(DecimalNumber &result, const DecimalNumber &a,
                                                        const DecimalNumber &b, RoundingMode mode)
{
    return DecimalOps::add(result, a, b, true, mode);
}

DecimalNumber::CalculationError DecimalNumber::multiply(DecimalNumber &result, const DecimalNumber &a,
                                                        const DecimalNumber &b, RoundingMode mode)
{
    return DecimalOps::multiply(result, a, b, mode);
}

DecimalNumber::CalculationError DecimalNumber::divide(DecimalNumber &result, const DecimalNumber &a,
                                                      const DecimalNumber &b, RoundingMode mode)
{
    return DecimalOps::divide(result, a, b, mode);
}

// Scale counts the digits kept after the point, and a negative one rounds left of it. At scale -2,
// 1250 is 125 at exponent 1 with a floor of 2: the 5 is dropped from 125, and RoundPlain gives
// 1300, RoundBankers 1200.
DecimalNumber::CalculationError DecimalNumber::round(DecimalNumber &result, const DecimalNumber &number, int scale,
                                                     RoundingMode mode)
{
    if (number.m_nan) {
        result = number;
        return NoError;
    }
    // Beyond these bounds every scale means "keep all" or "round it all away".
    const int minExponent = -std::clamp(scale, -200, 200);
    const CalculationError error = DecimalOps::normalize(Wide::from(number.m_mantissa), number.m_exponent,
                                                         number.m_negative, false, mode, minExponent, result);
    // Losing digits is what rounding is for, so LossOfPrecision and Underflow are not reported.
    // Overflow can come from rounding away from zero at a large negative scale.
    return error == Overflow ? Overflow : NoError;
}

DecimalNumber DecimalNumber::rounded(int scale, RoundingMode mode) const
{
    DecimalNumber r;
    round(r, *this, scale, mode);
    return r;
}

DecimalNumber DecimalNumber::negated() const
{
    DecimalNumber r = *this;
    // Zero keeps its sign, since a negative zero would equal zero in compare but hash differently.
    if (!m_nan && m_mantissa != 0)
        r.m_negative = !m_negative;
    return r;
}

// The operators round plainly and drop the error code: overflow and division by zero show only as
// NaN in the result.
DecimalNumber operator+(const DecimalNumber &a, const DecimalNumber &b)
{
    DecimalNumber r;
    DecimalOps::add(r, a, b, false, DecimalNumber::RoundPlain);
    return r;
}

DecimalNumber operator-(const DecimalNumber &a, const DecimalNumber &b)
{
    DecimalNumber r;
    DecimalOps::add(r, a, b, true, DecimalNumber::RoundPlain);
    return r;
}

DecimalNumber operator*(const DecimalNumber &a, const DecimalNumber &b)
{
    DecimalNumber r;
    DecimalOps::multiply(r, a, b, DecimalNumber::RoundPlain);
    return r;
}

DecimalNumber operator/(const DecimalNumber &a, const DecimalNumber &b)
{
    DecimalNumber r;
    DecimalOps::divide(r, a, b, DecimalNumber::RoundPlain);
    return r;
}

int DecimalNumber::compare(const DecimalNumber &other) const
{
    return DecimalOps::compare(*this, other);
}

DecimalOrderKey decimalOrderKey(const DecimalNumber &number)
{
    return DecimalOps::orderKey(number);
}

size_t DecimalNumber::hashValue(size_t seed) const noexcept
{
    // All NaNs compare equal, so they share one hash whatever the other fields hold.
    if (m_nan)
        return ::qHash(-1, seed);
    // Hashes the fields as stored, which suits compare because finish and normalize leave just one
    // form for each value.
    return qHashMulti(seed, quint64(m_mantissa), quint64(m_mantissa >> 64), m_exponent, int(m_negative));
}

} // namespace platform
