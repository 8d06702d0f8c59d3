#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVEnumeration;

// One entry of a pop-up list: a name and the value rows sort by.
class CVEnumerationMember : public platform::RefCounted {
public:
    explicit CVEnumerationMember(const QString &name = QString(), int sortValue = 0);

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int sortValue() const { return m_sortValue; }
    void setSortValue(int value) { m_sortValue = value; }

    CVEnumeration *enumeration() const { return m_enumeration; }
    void _setEnumeration(CVEnumeration *enumeration) { m_enumeration = enumeration; }

    // -1, 0 or 1 by sort value.
    int compareBySortValue(const CVEnumerationMember *other) const;

private:
    QString m_name;
    int m_sortValue = 0;
    CVEnumeration *m_enumeration = nullptr; // not retained
};
