/*
 * Declares the yes-or-no attribute; normalizedValue gives a bool, or an invalid QVariant for
 * unreadable input.
 */
#pragma once

#include "Varn/Style/VSStyleAttribute.h"

class VSBoolStyleAttribute : public VSStyleAttribute {
public:
    VSBoolStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                         bool defaultValue);

    QVariant normalizedValue(const QVariant &value) const override;
};
