#pragma once

#include "Varn/Style/VSStyleAttribute.h"

#include <QColor>

// A colour. An invalid QColor is a legal value meaning "no colour of its own"
// (an underline that follows the text colour, no shadow).
class VSColorStyleAttribute : public VSStyleAttribute {
public:
    VSColorStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                          const QColor &defaultValue);

    QVariant normalizedValue(const QVariant &value) const override;
    bool valuesEqual(const QVariant &a, const QVariant &b) const override;
    QString displayStringForValue(const QVariant &value) const override;
};
