/*
 * Stores enumeration values by name and converts between names, numbers and display texts through
 * the shared name table. normalizedValue is the gate the other conversions pass stored values
 * through, so a name and its number give the same result.
 */
#include "Varn/Style/VSEnumStyleAttribute.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFEnumNameTable.h"

#include <QMetaType>

VSEnumStyleAttribute::VSEnumStyleAttribute(const QString &key, const QString &groupName,
                                           const QString &displayName, VFEnumNameTable *enumTable)
    : VSStyleAttribute(Kind::Enumeration, key, groupName, displayName), m_enumTable(enumTable)
{
    // Checked before the table is asked for its default, which is stored as a name like other
    // values.
    if (!enumTable)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("An enumeration style attribute needs a name table"));
    setDefaultValue(enumTable->nameForEnum(enumTable->defaultEnumValue()));
}

VSEnumStyleAttribute::~VSEnumStyleAttribute() = default;

int VSEnumStyleAttribute::enumValueForValue(const QVariant &value) const
{
    const QVariant name = normalizedValue(value);
    // A refused value is looked up as a null name, so the table decides which number stands for
    // it.
    return m_enumTable->enumForName(name.isValid() ? name.toString() : QString());
}

QString VSEnumStyleAttribute::nameForEnumValue(int enumValue) const
{
    return m_enumTable->nameForEnum(enumValue);
}

QVariant VSEnumStyleAttribute::normalizedValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return m_enumTable->isEnumName(value.toString()) ? value : QVariant();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const int number = value.toInt();
        // The comparison refuses numbers an int cannot hold exactly, such as 2.5 or 4294967298,
        // before the table is asked; 2.0 passes as 2. A bool is not among these cases and is
        // refused.
        if (double(number) != value.toDouble() || !m_enumTable->isEnumValue(number))
            return {};
        return m_enumTable->nameForEnum(number);
    }
    default:
        return {};
    }
}

QString VSEnumStyleAttribute::displayStringForValue(const QVariant &value) const
{
    const QVariant name = normalizedValue(value);
    if (!name.isValid())
        return QString();
    return m_enumTable->displayNameForEnum(m_enumTable->enumForName(name.toString()));
}
