/*
 * Writes decimal numbers as text and reads them back, both by a format of up to three parts.
 * setFormat parses the format once into positive, zero and negative parts, which writing and
 * reading then share. Writing picks a part by the sign of the number and lets that part's prefix
 * supply any minus. Reading tries the text strictly against the parts, and the object-value entry
 * point repeats that once with cleaned text if the first try fails. The separators are kept apart
 * from the parsed parts, so changing them needs no new parse.
 */
#include "Model/CVNumberFormatter.h"

#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QStringList>

#include <algorithm>
#include <array>

using platform::DecimalNumber;

const QString CVNumberFormatter::DefaultFormat = QStringLiteral("#,##0.00;0.00;-#,##0.00");

namespace {

// Two digits give "#,##0.00;0.00;-#,##0.00"; none gives "#,##0;0;-#,##0", without a decimal point.
QString formatForFractionDigits(int digits)
{
    const QString number = digits > 0 ? QStringLiteral("#,##0.") + QString(digits, u'0') : QStringLiteral("#,##0");
    const QString zero = digits > 0 ? QStringLiteral("0.") + QString(digits, u'0') : QStringLiteral("0");
    return QStringLiteral("%1;%2;-%3").arg(number, zero, number);
}

bool isPatternCharacter(QChar c)
{
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

QChar separatorFromDefaults(const platform::UserDefaults &defaults, const char *key, QChar fallback)
{
    const QString value = defaults.stringForKey(QLatin1String(key));
    // Only the first character of the setting is used, as a separator is a single QChar.
    return value.isEmpty() ? fallback : value.at(0);
}

} // namespace

CVNumberFormatter::CVNumberFormatter(QChar thousandSeparator, QChar decimalSeparator, int fractionDigits)
    : CVNumberFormatter(formatForFractionDigits(std::clamp(fractionDigits, 0, 30)), thousandSeparator, decimalSeparator)
{
}

CVNumberFormatter::CVNumberFormatter(const QString &format, QChar thousandSeparator, QChar decimalSeparator)
    : m_thousandSeparator(thousandSeparator), m_decimalSeparator(decimalSeparator)
{
    setFormat(format);
}

platform::Ref<CVNumberFormatter> CVNumberFormatter::defaultFormatterWithDefaults(const platform::UserDefaults &defaults)
{
    return platform::make<CVNumberFormatter>(DefaultFormat, separatorFromDefaults(defaults, "NSThousandsSeparator", u','),
                                             separatorFromDefaults(defaults, "NSDecimalSeparator", u'.'));
}

// The first unbroken run of pattern characters is the number; the text around it is literal.
// "$#,##0.00 USD" gives prefix "$" and suffix " USD". Text without pattern characters lands wholly
// in the prefix, with hasNumber false.
CVNumberFormatter::Part CVNumberFormatter::parsePart(const QString &text)
{
    Part part;
    qsizetype start = 0;
    while (start < text.size() && !isPatternCharacter(text.at(start)))
        ++start;
    qsizetype end = start;
    while (end < text.size() && isPatternCharacter(text.at(end)))
        ++end;
    part.prefix = text.left(start);
    part.suffix = text.mid(end);
    const QString pattern = text.mid(start, end - start);
    // The pattern is always written with "." and ",", whatever separators the formatter shows.
    const qsizetype point = pattern.indexOf(u'.');
    const QString integer = point >= 0 ? pattern.left(point) : pattern;
    const QString fraction = point >= 0 ? pattern.mid(point + 1) : QString();
    part.grouping = integer.contains(u',');
    part.minIntegerDigits = int(std::min<qsizetype>(integer.count(u'0'), 40));
    part.minFractionDigits = int(std::min<qsizetype>(fraction.count(u'0'), 40));
    // "0" digits are required and "#" digits optional: "0.0##" has a minimum of 1 and a maximum of
    // 3 fraction digits.
    part.maxFractionDigits = int(std::min<qsizetype>(fraction.count(u'0') + fraction.count(u'#'), 40));
    part.hasNumber = !pattern.isEmpty();
    return part;
}

void CVNumberFormatter::setFormat(const QString &format)
{
    m_format = format;
    const QStringList parts = format.split(u';');
    m_positive = parsePart(parts.value(0));
    // A zero part exists only with three parts; in a two-part format the second is the negative
    // one, and zero is written like a positive number.
    m_zero = parts.size() >= 3 ? parsePart(parts.at(1)) : m_positive;
    if (parts.size() >= 3)
        m_negative = parsePart(parts.at(2));
    else if (parts.size() == 2)
        m_negative = parsePart(parts.at(1));
    else {
        // With one part the minus goes before the whole prefix, so "$0.00" writes negatives as
        // "-$" and the digits.
        m_negative = m_positive;
        m_negative.prefix.prepend(u'-');
    }
}

int CVNumberFormatter::fractionDigits() const
{
    return m_positive.maxFractionDigits;
}

QString CVNumberFormatter::minimalFormat() const
{
    const QStringList parts = m_format.split(u';');
    // setFormat rebuilds the same three parts from the short form, so nothing is lost.
    // DefaultFormat stays whole, because its zero part "0.00" differs from its first part.
    if (parts.size() == 3 && parts.at(1) == parts.at(0) && parts.at(2) == QStringLiteral("-") + parts.at(0))
        return parts.at(0);
    return m_format;
}

// Expects a number without sign; the part's prefix or suffix has to show a negative.
QString CVNumberFormatter::formatWithPart(const Part &part, const DecimalNumber &absolute) const
{
    if (!part.hasNumber) // a literal such as "zero" or "-"
        return part.prefix;
    const QString plain = absolute.rounded(part.maxFractionDigits).toString(u'.');
    QString integer = plain.section(u'.', 0, 0);
    QString fraction = plain.section(u'.', 1);
    // A pattern without a required integer digit drops the lone zero: 0.5 under "#.00" becomes
    // ".50".
    if (integer == QStringLiteral("0") && part.minIntegerDigits == 0)
        integer.clear();
    if (integer.size() < part.minIntegerDigits)
        integer.prepend(QString(part.minIntegerDigits - integer.size(), u'0'));
    if (fraction.size() < part.minFractionDigits)
        fraction.append(QString(part.minFractionDigits - fraction.size(), u'0'));
    QString result = part.prefix;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 gets one
        // before the 2 and one before the 5.
        if (part.grouping && i > 0 && (integer.size() - i) % 3 == 0)
            result.append(m_thousandSeparator);
        result.append(integer.at(i));
    }
    if (!fraction.isEmpty())
        result += m_decimalSeparator + fraction;
    return result + part.suffix;
}

QString CVNumberFormatter::stringForNumber(const DecimalNumber &number) const
{
    if (number.isNaN())
        return QString();
    // Zero is judged after rounding, so -0.001 with two fraction digits uses the zero part and
    // does not appear as "-0.00".
    const DecimalNumber rounded = number.rounded(m_positive.maxFractionDigits);
    if (rounded.isZero())
        return formatWithPart(m_zero, DecimalNumber());
    if (number.isNegative())
        return formatWithPart(m_negative, number.negated());
    return formatWithPart(m_positive, number);
}

QString CVNumberFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    if (!value.isDecimal())
        return value.stringValue();
    return stringForNumber(value.decimalNumber());
}

// Tries each part until one fits the whole text. An out-of-range value ends the search at once,
// while a mismatch moves on to the next part.
bool CVNumberFormatter::getNumberForStringStrict(DecimalNumber *number, const QString &string, QString *error) const
{
    struct Candidate {
        const Part *part;
        bool negative;
    };
    std::array<Candidate, 3> candidates{{{&m_positive, false}, {&m_zero, false}, {&m_negative, true}}};
    // Parts with the longest literal text go first. The stable sort keeps positive before zero
    // before negative on ties, so parts with equal affixes read as positive.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.part->prefix.size() + a.part->suffix.size() > b.part->prefix.size() + b.part->suffix.size();
    });
    for (const Candidate &candidate : candidates) {
        const Part &part = *candidate.part;
        if (!part.hasNumber) {
            // A part made only of literal text can be read back only as the zero part: with
            // "0;zero;-0", the text "zero" gives 0.
            if (string != part.prefix || candidate.part != &m_zero)
                continue;
            if (number)
                *number = DecimalNumber();
            return true;
        }
        // The length test keeps prefix and suffix from sharing characters: for "-0-", a single "-"
        // both starts and ends correctly but is too short.
        if (string.size() < part.prefix.size() + part.suffix.size() || !string.startsWith(part.prefix)
            || !string.endsWith(part.suffix))
            continue;
        const QStringView body = QStringView(string).mid(part.prefix.size(),
                                                         string.size() - part.prefix.size() - part.suffix.size());
        QString plain;
        bool point = false;
        bool digits = false;
        bool valid = !body.isEmpty();
        for (QChar c : body) {
            if (c >= u'0' && c <= u'9') {
                plain.append(c);
                digits = true;
            } else if (c == m_decimalSeparator && !point) {
                // The formatter's separator becomes ".", the form handed to DecimalNumber; a
                // second one makes the text invalid.
                plain.append(u'.');
                point = true;
            } else if (c == m_thousandSeparator && !point && digits) {
                // Thousands separators are skipped without checking group sizes, so "1,23" reads
                // as 123. They are refused before the first digit and after the decimal separator.
                continue;
            } else {
                valid = false;
                break;
            }
        }
        // A lone decimal separator passes the loop but has no digits, so it is refused here.
        if (!valid || !digits)
            continue;
        DecimalNumber result = DecimalNumber::fromString(plain);
        if (result.isNaN())
            continue;
        if (candidate.negative)
            result = result.negated();
        // The limits apply to the signed value, hence after the negation; the message shows the
        // limit in this formatter's own format.
        if (m_minimum && result < *m_minimum) {
            if (error)
                *error = platform::tr("The number is smaller than the minimum allowed (%1).").arg(stringForNumber(*m_minimum));
            return false;
        }
        if (m_maximum && result > *m_maximum) {
            if (error)
                *error = platform::tr("The number is larger than the maximum allowed (%1).").arg(stringForNumber(*m_maximum));
            return false;
        }
        // A null number pointer lets a caller validate text without taking the value.
        if (number)
            *number = result;
        return true;
    }
    if (error)
        *error = platform::tr("Invalid number");
    return false;
}

bool CVNumberFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    QString compact;
    for (QChar c : string)
        if (!c.isSpace())
            compact.append(c);
    DecimalNumber number;
    QString reason;
    bool ok = getNumberForStringStrict(&number, compact, &reason);
    if (!ok) {
        // The second try keeps only digits, minus signs, parentheses and separators. Under the
        // default format "$1,234.50" fails at the "$" and then reads as "1,234.50".
        QString cleaned;
        for (QChar c : compact)
            if (c.isDigit() || c == u'-' || c == u'(' || c == u')' || c == u'.' || c == u',' || c == m_thousandSeparator
                || c == m_decimalSeparator)
                cleaned.append(c);
        // Accounting negatives.
        if (cleaned.size() >= 2 && cleaned.startsWith(u'(') && cleaned.endsWith(u')'))
            cleaned = QStringLiteral("-%1").arg(cleaned.mid(1, cleaned.size() - 2));
        // A second failure overwrites reason, so the caller hears about the cleaned text, not the
        // first try.
        ok = getNumberForStringStrict(&number, cleaned, &reason);
        if (!ok) {
            platform::log(QStringLiteral("Unable to convert string '%1' (trimmed to '%2') to number; %3")
                              .arg(string, cleaned, error ? reason : QString()));
            if (error)
                *error = reason;
            return false;
        }
    }
    // Written only on success; after a failure the caller's value is untouched.
    if (value)
        *value = CVObjectValue(number);
    return true;
}

bool CVNumberFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    // The cast gives null for a null pointer or another formatter type, and both compare as
    // unequal. The limits take no part in the comparison.
    const auto *number = dynamic_cast<const CVNumberFormatter *>(other);
    return number && number->m_thousandSeparator == m_thousandSeparator && number->m_decimalSeparator == m_decimalSeparator
           && number->m_format == m_format;
}
