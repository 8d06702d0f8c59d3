/*
 * Keeps entries in a list in the order added, with one hash from value to list index and another
 * from name to value. Both setters end in setNameDisplayNameForEnumValue, which makes its checks
 * before changing any of the three, so a refused entry leaves them in step. Lookups by value or
 * name fall back on the default value, but enumForIndex raises for a bad index.
 */
#include "Varn/Foundation/VFEnumNameTable.h"

#include "Platform/Foundation/Exception.h"

VFEnumNameTable::VFEnumNameTable(int defaultEnumValue) : m_defaultEnumValue(defaultEnumValue) {}

void VFEnumNameTable::setNameForEnumValue(const QString &name, int enumValue)
{
    setNameDisplayNameForEnumValue(name, QString(), enumValue);
}

void VFEnumNameTable::setNameDisplayNameForEnumValue(const QString &name, const QString &displayName, int enumValue)
{
    using platform::Exception;
    if (name.isNull())
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("An enumeration name table entry needs a name (value %1)").arg(enumValue));
    if (m_indexByValue.contains(enumValue))
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Enumeration value %1 is already named '%2'")
                             .arg(QString::number(enumValue), m_entries[m_indexByValue.value(enumValue)].name));
    if (m_valueByName.contains(name))
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("Enumeration name '%1' is already used").arg(name));
    // The size before the append is the index the new entry will get.
    m_indexByValue.insert(enumValue, int(m_entries.size()));
    m_valueByName.insert(name, enumValue);
    m_entries.append({enumValue, name, displayName});
}

QString VFEnumNameTable::nameForEnum(int enumValue) const
{
    int index = m_indexByValue.value(enumValue, -1);
    // With default 0 named "none", an unknown 7 answers "none". The index stays -1 if the default
    // was never named.
    if (index < 0)
        index = m_indexByValue.value(m_defaultEnumValue, -1);
    return index < 0 ? QString() : m_entries[index].name;
}

QString VFEnumNameTable::displayNameForEnum(int enumValue) const
{
    int index = m_indexByValue.value(enumValue, -1);
    if (index < 0)
        index = m_indexByValue.value(m_defaultEnumValue, -1);
    if (index < 0)
        return QString();
    const Entry &entry = m_entries[index];
    // Only a null display name gives way to the name; an empty one that is not null is answered as
    // it is.
    return entry.displayName.isNull() ? entry.name : entry.displayName;
}

int VFEnumNameTable::enumForName(const QString &name) const
{
    // The default is answered even if it was never added to the table.
    return m_valueByName.value(name, m_defaultEnumValue);
}

int VFEnumNameTable::enumForIndex(int index) const
{
    if (index < 0 || index >= m_entries.size())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Index %1 is beyond the %2 entries of the name table")
                                       .arg(QString::number(index), QString::number(m_entries.size())));
    return m_entries[index].value;
}
