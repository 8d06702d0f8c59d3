#pragma once

#include "Model/CVFormatter.h"

// The forgiving number formatter of number columns: shows decimals with a
// fixed number of fraction digits and grouped thousands, and reads back
// whatever looks like a number.
class CVNumberFormatter : public CVFormatter {
public:
    CVNumberFormatter(QChar thousandSeparator = u',', QChar decimalSeparator = u'.', int fractionDigits = 2);

    QString stringForObjectValue(const CVObjectValue &value) const override;
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

    QChar thousandSeparator() const { return m_thousandSeparator; }
    QChar decimalSeparator() const { return m_decimalSeparator; }
    int fractionDigits() const { return m_fractionDigits; }

private:
    QChar m_thousandSeparator;
    QChar m_decimalSeparator;
    int m_fractionDigits;
};
