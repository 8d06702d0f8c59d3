/*
 * Turns the forms a yes-or-no value arrives in (bool, word, number) into a bool, and answers an
 * invalid QVariant for what it cannot read.
 */
#include "Varn/Style/VSBoolStyleAttribute.h"

#include <QMetaType>

VSBoolStyleAttribute::VSBoolStyleAttribute(const QString &key, const QString &groupName,
                                           const QString &displayName, bool defaultValue)
    : VSStyleAttribute(Kind::Boolean, key, groupName, displayName)
{
    setDefaultValue(defaultValue);
}

QVariant VSBoolStyleAttribute::normalizedValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value;
    // Text never reaches the number rule below: "2" is refused, though the int 2 reads as true.
    case QMetaType::QString: {
        const QString s = value.toString().trimmed().toLower();
        if (s == u"yes" || s == u"true" || s == u"1")
            return true;
        if (s == u"no" || s == u"false" || s == u"0")
            return false;
        return {};
    }
    default:
        if (value.canConvert<double>())
            return value.toDouble() != 0;
        return {};
    }
}
