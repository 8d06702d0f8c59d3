#pragma once

#include "Varn/Style/VSStyleAttribute.h"

// A number with an optional range and an integral flag. Values are stored as
// double, clamped into the range and rounded when integral, so files and
// scripts cannot put a style outside what the interface allows.
class VSNumberStyleAttribute : public VSStyleAttribute {
public:
    VSNumberStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                           double defaultValue);
    VSNumberStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                           double defaultValue, VSValueRange valueRange, bool integral);

    bool hasValueRange() const { return m_hasValueRange; }
    VSValueRange valueRange() const { return m_valueRange; }
    bool integral() const { return m_integral; }

    QVariant normalizedValue(const QVariant &value) const override;
    bool valuesEqual(const QVariant &a, const QVariant &b) const override;

private:
    VSValueRange m_valueRange;
    bool m_hasValueRange = false;
    bool m_integral = false;
};
