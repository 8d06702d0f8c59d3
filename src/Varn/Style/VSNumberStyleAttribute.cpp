/*
 * Normalizes numeric style values to a finite double, or to an invalid QVariant where that fails.
 * Both constructors pass their default through normalizedValue, and valuesEqual compares
 * normalized forms, so 1, true and "1" count as the same value.
 */
#include "Varn/Style/VSNumberStyleAttribute.h"

#include <QMetaType>

#include <cmath>

VSNumberStyleAttribute::VSNumberStyleAttribute(const QString &key, const QString &groupName,
                                               const QString &displayName, double defaultValue)
    : VSStyleAttribute(Kind::Number, key, groupName, displayName)
{
    setDefaultValue(normalizedValue(defaultValue));
}

VSNumberStyleAttribute::VSNumberStyleAttribute(const QString &key, const QString &groupName,
                                               const QString &displayName, double defaultValue,
                                               VSValueRange valueRange, bool integral)
    : VSStyleAttribute(Kind::Number, key, groupName, displayName),
      m_valueRange(valueRange), m_hasValueRange(true), m_integral(integral)
{
    setDefaultValue(normalizedValue(defaultValue));
}

QVariant VSNumberStyleAttribute::normalizedValue(const QVariant &value) const
{
    if (!value.isValid())
        return {};
    bool ok = false;
    double number;
    switch (value.typeId()) {
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        ok = true;
        break;
    case QMetaType::QString: // files and scripts hand numbers over as text
    default:
        number = value.toDouble(&ok);
        break;
    }
    // Text such as "abc", NaN and the infinities are turned down here, before rounding and
    // clamping.
    if (!ok || !std::isfinite(number))
        return {};
    if (m_integral)
        number = std::round(number);
    // The range has the last word: with limits 1 and 10, an integral 0.4 is rounded to 0 and then
    // raised to 1.
    if (m_hasValueRange)
        number = std::clamp(number, m_valueRange.location, m_valueRange.end());
    return number;
}

bool VSNumberStyleAttribute::valuesEqual(const QVariant &a, const QVariant &b) const
{
    // Two invalid values are equal; an invalid one never equals a valid one.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    const QVariant na = normalizedValue(a), nb = normalizedValue(b);
    return na.isValid() && nb.isValid() && na.toDouble() == nb.toDouble();
}
