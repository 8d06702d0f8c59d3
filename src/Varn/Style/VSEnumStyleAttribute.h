#pragma once

#include "Varn/Style/VSStyleAttribute.h"

class VFEnumNameTable;

// An enumeration whose values are stored by name (the table's name of the
// value), so files stay readable and survive renumbering.
class VSEnumStyleAttribute : public VSStyleAttribute {
public:
    // The default is the table's default value.
    VSEnumStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                         VFEnumNameTable *enumTable);

    VFEnumNameTable *enumTable() const { return m_enumTable.get(); }
    // The number of a stored value (a name, or a number that is in the table).
    int enumValueForValue(const QVariant &value) const;
    QString nameForEnumValue(int enumValue) const;

    // Names of the table, and numbers the table knows, are accepted; others are not.
    QVariant normalizedValue(const QVariant &value) const override;
    QString displayStringForValue(const QVariant &value) const override;

private:
    ~VSEnumStyleAttribute() override;
    platform::Ref<VFEnumNameTable> m_enumTable;
};
