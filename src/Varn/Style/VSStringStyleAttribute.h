/*
 * An attribute whose values are normalized to text; a subclass can use the protected constructor
 * to keep that behaviour under a Kind of its own.
 */
#pragma once

#include "Varn/Style/VSStyleAttribute.h"

class VSStringStyleAttribute : public VSStyleAttribute {
public:
    VSStringStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                           const QString &defaultValue);

    QVariant normalizedValue(const QVariant &value) const override;

protected:
    VSStringStyleAttribute(Kind kind, const QString &key, const QString &groupName, const QString &displayName,
                           const QString &defaultValue);
};
