#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QStringList>

#include <vector>

class CVColumn;
class CVEnumerationMember;

// The ordered members of a pop-up list column, looked up by name.
class CVEnumeration : public platform::RefCounted {
public:
    CVEnumeration();
    ~CVEnumeration() override;

    const std::vector<platform::Ref<CVEnumerationMember>> &members() const { return m_members; }
    qsizetype memberCount() const { return qsizetype(m_members.size()); }
    CVEnumerationMember *memberAtIndex(qsizetype index) const;
    // The member with exactly that name, or null.
    CVEnumerationMember *memberForString(const QString &name) const;

    // Adds a member for each name not yet in the list.
    void addMembersWithNamesFromArray(const QStringList &names);
    CVEnumerationMember *addMemberWithName(const QString &name);
    void sortMembersByName();

    void startCoalescingNotifications() { ++m_coalescingCount; }
    void stopCoalescingNotifications() { --m_coalescingCount; }
    int coalescingCount() const { return m_coalescingCount; }

    CVColumn *column() const { return m_column; }
    void _setColumn(CVColumn *column) { m_column = column; }

private:
    void renumber();

    std::vector<platform::Ref<CVEnumerationMember>> m_members;
    CVColumn *m_column = nullptr; // not retained
    int m_coalescingCount = 0;
};
