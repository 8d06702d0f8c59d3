#pragma once

#include "Model/CVFormatter.h"

#include "Platform/Foundation/DecimalNumber.h"

#include <optional>

namespace platform {
class UserDefaults;
}

// The forgiving number formatter of number columns. The format has up to
// three parts, "positive;zero;negative" ("#,##0.00;0.00;-#,##0.00"); in it
// "," and "." stand for the formatter's thousands and decimal separators.
// Input that the format does not read is cleaned of stray characters and
// tried again, so "(1,234.50)" reads as -1234.5 and "1 234" as 1234.
class CVNumberFormatter : public CVFormatter {
public:
    static const QString DefaultFormat; // "#,##0.00;0.00;-#,##0.00"

    CVNumberFormatter(QChar thousandSeparator = u',', QChar decimalSeparator = u'.', int fractionDigits = 2);
    CVNumberFormatter(const QString &format, QChar thousandSeparator, QChar decimalSeparator);
    // The column default: DefaultFormat with the user's separators
    // ("NSThousandsSeparator", "NSDecimalSeparator").
    static platform::Ref<CVNumberFormatter> defaultFormatterWithDefaults(const platform::UserDefaults &defaults);

    QString format() const { return m_format; }
    void setFormat(const QString &format);
    bool localizesFormat() const { return m_localizesFormat; }
    void setLocalizesFormat(bool localizes) { m_localizesFormat = localizes; }
    QChar thousandSeparator() const { return m_thousandSeparator; }
    void setThousandSeparator(QChar separator) { m_thousandSeparator = separator; }
    QChar decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(QChar separator) { m_decimalSeparator = separator; }
    int fractionDigits() const;
    std::optional<platform::DecimalNumber> minimum() const { return m_minimum; }
    void setMinimum(std::optional<platform::DecimalNumber> minimum) { m_minimum = minimum; }
    std::optional<platform::DecimalNumber> maximum() const { return m_maximum; }
    void setMaximum(std::optional<platform::DecimalNumber> maximum) { m_maximum = maximum; }
    // The one-part format when the three parts are F;F;-F, else the format.
    QString minimalFormat() const;

    QString stringForNumber(const platform::DecimalNumber &number) const;
    // The format alone, no cleaning.
    bool getNumberForStringStrict(platform::DecimalNumber *number, const QString &string, QString *error) const;

    QString stringForObjectValue(const CVObjectValue &value) const override;
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    struct Part {
        QString prefix;
        QString suffix;
        bool grouping = false;
        bool hasNumber = true;
        int minIntegerDigits = 0;
        int minFractionDigits = 0;
        int maxFractionDigits = 0;
    };
    static Part parsePart(const QString &text);
    QString formatWithPart(const Part &part, const platform::DecimalNumber &absolute) const;

    QString m_format;
    Part m_positive, m_zero, m_negative;
    QChar m_thousandSeparator;
    QChar m_decimalSeparator;
    bool m_localizesFormat = false;
    std::optional<platform::DecimalNumber> m_minimum, m_maximum;
};
