#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>
#include <QString>

// A two-way table between integer values and their names (and display names),
// with a default value that answers for unknown names. Built once per process
// by the classes that own the enumerations; main thread only.
class VFEnumNameTable : public platform::RefCounted {
public:
    explicit VFEnumNameTable(int defaultEnumValue);

    int defaultEnumValue() const { return m_defaultEnumValue; }

    // Adds a value. A value or name that is already in the table is a
    // programming error (NSInvalidArgumentException): lookups must stay two-way.
    void setNameForEnumValue(const QString &name, int enumValue);
    void setNameDisplayNameForEnumValue(const QString &name, const QString &displayName, int enumValue);

    // The name of a value; an unknown value answers the default value's name,
    // so what is written reads back as the default. Null when neither exists.
    QString nameForEnum(int enumValue) const;
    // The display name of a value (its name when none was given).
    QString displayNameForEnum(int enumValue) const;
    // Exact string comparison; unknown and null names answer the default value.
    int enumForName(const QString &name) const;

    bool isEnumValue(int enumValue) const { return m_indexByValue.contains(enumValue); }
    bool isEnumName(const QString &name) const { return m_valueByName.contains(name); }

    // Values in the order they were added.
    int count() const { return int(m_entries.size()); }
    int enumForIndex(int index) const;
    int indexForEnum(int enumValue) const { return m_indexByValue.value(enumValue, -1); }

private:
    struct Entry {
        int value;
        QString name;
        QString displayName;
    };
    int m_defaultEnumValue;
    QList<Entry> m_entries;
    QHash<int, int> m_indexByValue;
    QHash<QString, int> m_valueByName;
};
