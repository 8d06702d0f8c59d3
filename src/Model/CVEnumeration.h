#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class CVColumn;
class CVEnumerationMember;

namespace platform {
class UndoManager;
}

// The ordered members of a pop-up list column, looked up by name. Every
// change is undoable on the column's undo manager and reported to the column;
// a compound change is reported once ("will" at its first step, "did" at its
// end), also when it is undone or redone.
class CVEnumeration : public platform::RefCounted {
public:
    using Members = std::vector<platform::Ref<CVEnumerationMember>>;

    CVEnumeration();
    ~CVEnumeration() override;

    CVColumn *column() const { return m_column; }
    void setColumn(CVColumn *column) { m_column = column; }
    void _setColumn(CVColumn *column) { m_column = column; }
    platform::UndoManager *undoManager() const;

    const Members &members() const { return m_members; }
    qsizetype memberCount() const { return qsizetype(m_members.size()); }
    // Raises NSRangeException outside the list.
    CVEnumerationMember *memberAtIndex(qsizetype index) const;
    qsizetype indexOfMember(const CVEnumerationMember *member) const;
    const QHash<QString, CVEnumerationMember *> &membersByName() const { return m_membersByName; }
    // The member with exactly that name, or null.
    CVEnumerationMember *memberForString(const QString &name) const { return m_membersByName.value(name); }
    QStringList memberNames() const;
    QStringList sortedMemberNames() const;

    void addMember(CVEnumerationMember *member) { insertMemberAtIndex(member, -1); }
    // An empty or taken name is made unique first; an index outside the list appends.
    void insertMemberAtIndex(CVEnumerationMember *member, qsizetype index);
    void removeMember(CVEnumerationMember *member);
    // The member of that name; a new one at the end when there is none.
    CVEnumerationMember *addMemberWithName(const QString &name);
    void addMembersWithNamesFromArray(const QStringList &names);
    void addMembersFromArray(const QList<CVEnumerationMember *> &members) { insertMembersAtIndex(members, -1); }
    void insertMembersAtIndex(const QList<CVEnumerationMember *> &members, qsizetype index);
    // The members go to the index in the given order; beyond the list they are appended.
    void moveMembersToIndex(const QList<CVEnumerationMember *> &members, qsizetype index);
    void sortMembersByName();

    bool isCoalescingNotifications() const { return m_notificationCoalesceCount > 0; }
    void startCoalescingNotifications();
    void stopCoalescingNotifications();
    int coalescingCount() const { return m_notificationCoalesceCount; }

    // Sent by the members.
    void memberWillChange(CVEnumerationMember *member);
    void memberDidChange(CVEnumerationMember *member);
    void willChangeNameOfMember(CVEnumerationMember *member);
    void didChangeNameOfMember(CVEnumerationMember *member);

    // "Untitled #1" for an empty base, else "base #2", "base #3", ... whichever is free.
    QString _uniqueMemberNameWithBase(const QString &base) const;

private:
    void _insertMemberAtIndex(CVEnumerationMember *member, qsizetype index);
    void _removeMember(CVEnumerationMember *member);
    void _moveMembersToIndex(const QList<CVEnumerationMember *> &members, qsizetype index);
    void _setMemberOrder(const Members &order);
    void _updateSortValues();
    void _sortMembersByValue();
    void _beginRenumbering();
    void _endRenumbering();
    void _willChange();
    void _didChange();
    // Runs a change between start and stop of coalescing, also when it raises.
    template <class F>
    void coalesced(F &&change);

    Members m_members;
    QHash<QString, CVEnumerationMember *> m_membersByName;
    CVColumn *m_column = nullptr; // not retained
    int m_notificationCoalesceCount = 0;
    bool m_didEnumerationChange = false;
};
