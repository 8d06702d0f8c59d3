/*
 * Takes strings as they are and converts other values that QVariant can turn into text; the rest
 * become an invalid QVariant. The public constructor delegates to the protected one, which lets a
 * subclass pass its own Kind.
 */
#include "Varn/Style/VSStringStyleAttribute.h"

#include <QMetaType>

VSStringStyleAttribute::VSStringStyleAttribute(const QString &key, const QString &groupName,
                                               const QString &displayName, const QString &defaultValue)
    : VSStringStyleAttribute(Kind::String, key, groupName, displayName, defaultValue)
{
}

VSStringStyleAttribute::VSStringStyleAttribute(Kind kind, const QString &key, const QString &groupName,
                                               const QString &displayName, const QString &defaultValue)
    : VSStyleAttribute(kind, key, groupName, displayName)
{
    setDefaultValue(defaultValue);
}

QVariant VSStringStyleAttribute::normalizedValue(const QVariant &value) const
{
    // Strings pass through unchanged, so empty text remains a valid value.
    if (value.typeId() == QMetaType::QString)
        return value;
    if (value.canConvert<QString>() && value.isValid())
        return value.toString();
    return {};
}
