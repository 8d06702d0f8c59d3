#include "Model/CVNumberFormatter.h"

#include "Platform/Foundation/DecimalNumber.h"

#include <QCoreApplication>

CVNumberFormatter::CVNumberFormatter(QChar thousandSeparator, QChar decimalSeparator, int fractionDigits)
    : m_thousandSeparator(thousandSeparator), m_decimalSeparator(decimalSeparator), m_fractionDigits(fractionDigits)
{
}

QString CVNumberFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    if (!value.isDecimal())
        return value.stringValue();
    const platform::DecimalNumber number = value.decimalNumber().rounded(m_fractionDigits);
    if (number.isNaN())
        return QString();
    // Plain digits with '.' first, then grouped and given the separators.
    QString plain = number.toString(u'.');
    const bool negative = plain.startsWith(u'-');
    if (negative)
        plain.remove(0, 1);
    QString integer = plain.section(u'.', 0, 0);
    QString fraction = plain.section(u'.', 1);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    fraction = fraction.leftJustified(m_fractionDigits, u'0', true);
    QString grouped;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped.append(m_thousandSeparator);
        grouped.append(integer.at(i));
    }
    QString result = grouped;
    if (m_fractionDigits > 0)
        result += m_decimalSeparator + fraction;
    const bool isZero = number.isZero();
    return negative && !isZero ? QStringLiteral("-") + result : result;
}

bool CVNumberFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    QString cleaned;
    for (QChar c : string.trimmed()) {
        if (c == m_thousandSeparator || c.isSpace())
            continue;
        cleaned.append(c == m_decimalSeparator ? QChar(u'.') : c);
    }
    const platform::DecimalNumber number = platform::DecimalNumber::fromString(cleaned);
    if (cleaned.isEmpty() || number.isNaN()) {
        if (error)
            *error = QCoreApplication::translate("CVNumberFormatter", "Invalid number");
        return false;
    }
    if (value)
        *value = CVObjectValue(number);
    return true;
}

bool CVNumberFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    const auto *number = dynamic_cast<const CVNumberFormatter *>(other);
    return number && number->m_thousandSeparator == m_thousandSeparator && number->m_decimalSeparator == m_decimalSeparator
           && number->m_fractionDigits == m_fractionDigits;
}
