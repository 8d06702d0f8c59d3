#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVEnumeration;

namespace platform {
class UndoManager;
}

// One entry of a pop-up list: a name, unique within its list, and the value
// that orders members when cells are compared or summarised.
class CVEnumerationMember : public platform::RefCounted {
public:
    // A member in no list takes its name as given.
    explicit CVEnumerationMember(const QString &name = QString(), double sortValue = 0);
    ~CVEnumerationMember() override;

    CVEnumeration *enumeration() const { return m_enumeration; }
    void setEnumeration(CVEnumeration *enumeration) { m_enumeration = enumeration; }
    void _setEnumeration(CVEnumeration *enumeration) { m_enumeration = enumeration; }
    platform::UndoManager *undoManager() const;

    const QString &name() const { return m_name; }
    // In a list, an empty or taken name becomes a unique one.
    void setName(const QString &name);
    // The undoable store.
    void _setName(const QString &name);
    double sortValue() const { return m_sortValue; }
    void setSortValue(double value);

    CVEnumerationMember *nextMember() const;
    CVEnumerationMember *previousMember() const;
    QString stringValue() const { return m_name; }

    // -1, 0 or 1.
    int compare(const CVEnumerationMember *other) const { return compareBySortValue(other); }
    int compareBySortValue(const CVEnumerationMember *other) const;
    int compareByName(const CVEnumerationMember *other) const;

    // Same name, sort value 0, in no list.
    platform::Ref<CVEnumerationMember> copy() const;

private:
    QString m_name;
    double m_sortValue = 0;
    CVEnumeration *m_enumeration = nullptr; // not retained
};
