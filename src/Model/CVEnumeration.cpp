/*
 * Keeps the members of a list in order, with a name index beside them, and makes each change
 * undoable. Public changes run inside a coalescing bracket: the first step tells the column that a
 * change is coming, the steps record their inverses, and closing the outermost bracket renumbers
 * the sort values and reports the change once. The underscored methods are the single steps that
 * undo and redo replay. The vector owns the members, while the index holds plain pointers, so both
 * have to change together.
 */
#include "Model/CVEnumeration.h"

#include "Model/CVColumn.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

#include <algorithm>

using platform::Ref;

CVEnumeration::CVEnumeration() = default;

CVEnumeration::~CVEnumeration()
{
    // Has to come first: the undo manager is reached through m_column, which is cleared next.
    if (platform::UndoManager *um = undoManager())
        um->removeAllActionsWithTarget(this);
    m_column = nullptr;
    // Members may outlive the list through other references, so their back pointer is cleared.
    for (const auto &member : m_members)
        member->_setEnumeration(nullptr);
}

platform::UndoManager *CVEnumeration::undoManager() const
{
    return m_column ? m_column->undoManager() : nullptr;
}

template <class F>
void CVEnumeration::coalesced(F &&change)
{
    // The column's callbacks could drop the last reference to the list while the change is
    // running.
    Ref<CVEnumeration> keepAlive(this);
    startCoalescingNotifications();
    try {
        change();
    } catch (...) {
        // Without this a raised exception would leave the count up and hold back all later
        // reports.
        stopCoalescingNotifications();
        throw;
    }
    stopCoalescingNotifications();
}

CVEnumerationMember *CVEnumeration::memberAtIndex(qsizetype index) const
{
    if (index < 0 || index >= memberCount())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Index %1 beyond bounds of %2 members").arg(QString::number(index), QString::number(memberCount())));
    return m_members[size_t(index)].get();
}

qsizetype CVEnumeration::indexOfMember(const CVEnumerationMember *member) const
{
    // Compares identity, not names; -1 means that the member is not in this list.
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].get() == member)
            return qsizetype(i);
    }
    return -1;
}

QStringList CVEnumeration::memberNames() const
{
    QStringList names;
    names.reserve(memberCount());
    for (const auto &member : m_members)
        names.append(member->name());
    return names;
}

QStringList CVEnumeration::sortedMemberNames() const
{
    QStringList names = memberNames();
    // Compares by character code, so "Zoo" comes before "apple". The members' own order is
    // untouched.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return names;
}

// ---- Insertion and removal

void CVEnumeration::insertMemberAtIndex(CVEnumerationMember *member, qsizetype index)
{
    if (!member)
        return;
    Ref<CVEnumerationMember> retained(member);
    coalesced([&] {
        // The rename comes before the insertion, so the name index gets the final name. A member
        // that is in no list yet has no undo manager, so its rename is not recorded.
        if (member->name().isEmpty() || memberForString(member->name()))
            member->setName(_uniqueMemberNameWithBase(member->name()));
        _insertMemberAtIndex(member, index);
    });
}

void CVEnumeration::_insertMemberAtIndex(CVEnumerationMember *member, qsizetype index)
{
    Ref<CVEnumerationMember> retained(member);
    // The recorded action holds a reference, so the member lives on for redo after an undo has
    // taken it out.
    cvundo::registerInverse<CVEnumeration>(undoManager(), this, [retained](CVEnumeration &self) { self._removeMember(retained.get()); });
    _willChange();
    member->_setEnumeration(this);
    m_membersByName.insert(member->name(), member);
    if (index >= 0 && index < memberCount())
        m_members.insert(m_members.begin() + index, retained);
    else
        m_members.push_back(retained);
    _didChange();
}

void CVEnumeration::removeMember(CVEnumerationMember *member)
{
    if (!member || indexOfMember(member) < 0)
        return;
    Ref<CVEnumerationMember> retained(member);
    // The column hears of the removal while the member is still in the list. Undo and redo call
    // _removeMember directly and skip this.
    if (m_column)
        m_column->enumerationWillRemoveMember(member);
    coalesced([&] { _removeMember(member); });
}

void CVEnumeration::_removeMember(CVEnumerationMember *member)
{
    const qsizetype index = indexOfMember(member);
    if (index < 0)
        return;
    Ref<CVEnumerationMember> retained(member);
    _willChange();
    // The index is taken before the erase, so undo puts the member back in its old place.
    cvundo::registerInverse<CVEnumeration>(undoManager(), this,
                                           [retained, index](CVEnumeration &self) { self._insertMemberAtIndex(retained.get(), index); });
    // The entry goes only if it is this member's own; another member may hold the name by now.
    if (m_membersByName.value(member->name()) == member)
        m_membersByName.remove(member->name());
    m_members.erase(m_members.begin() + index);
    member->_setEnumeration(nullptr);
    _didChange();
}

CVEnumerationMember *CVEnumeration::addMemberWithName(const QString &name)
{
    // An existing name adds nothing. An empty one ends up as "Untitled #1" or the next free
    // number, given on insertion.
    if (CVEnumerationMember *existing = memberForString(name))
        return existing;
    auto member = platform::make<CVEnumerationMember>();
    member->setName(name);
    addMember(member.get());
    return member.get();
}

void CVEnumeration::addMembersWithNamesFromArray(const QStringList &names)
{
    if (names.isEmpty())
        return;
    coalesced([&] {
        for (const QString &name : names)
            addMemberWithName(name);
    });
}

void CVEnumeration::insertMembersAtIndex(const QList<CVEnumerationMember *> &members, qsizetype index)
{
    if (members.isEmpty())
        return;
    // Pinned to the end before counting up. With -1 left as it is, the second member would go to
    // -1 + 1 = 0, the front of the list.
    if (index < 0 || index > memberCount())
        index = memberCount();
    coalesced([&] {
        for (qsizetype i = 0; i < members.size(); ++i)
            insertMemberAtIndex(members[i], index + i);
    });
}

// ---- Order

void CVEnumeration::moveMembersToIndex(const QList<CVEnumerationMember *> &members, qsizetype index)
{
    coalesced([&] { _moveMembersToIndex(members, index); });
}

// Gives new sort values in the wanted order, then sorts. The index counts places in the list
// before the move: for A B C D, moving D to 1 gives A=1, D=2, B=3, C=4, so A D B C; moving A to 2
// gives B=1, A=2, C=3, D=4, so B A C D.
void CVEnumeration::_moveMembersToIndex(const QList<CVEnumerationMember *> &members, qsizetype index)
{
    _beginRenumbering();
    double counter = 1;
    bool placed = false;
    const Members current = m_members;
    for (qsizetype i = 0; i < qsizetype(current.size()); ++i) {
        if (i == index) {
            for (CVEnumerationMember *moved : members)
                moved->setSortValue(counter++);
            placed = true;
        }
        if (!members.contains(current[size_t(i)].get()))
            current[size_t(i)]->setSortValue(counter++);
    }
    if (!placed) {
        for (CVEnumerationMember *moved : members)
            moved->setSortValue(counter++);
    }
    _endRenumbering();
}

// This pair brackets the new sort values and swaps roles on undo. Undo runs backwards: it begins,
// restores the old values, then ends with the sort, so sorting follows the restored values in
// either direction.
void CVEnumeration::_beginRenumbering()
{
    cvundo::registerInverse<CVEnumeration>(undoManager(), this, [](CVEnumeration &self) { self._endRenumbering(); });
}

void CVEnumeration::_endRenumbering()
{
    cvundo::registerInverse<CVEnumeration>(undoManager(), this, [](CVEnumeration &self) { self._beginRenumbering(); });
    _sortMembersByValue();
}

void CVEnumeration::_sortMembersByValue()
{
    _willChange();
    // Stable, so members with equal values keep their order.
    std::stable_sort(m_members.begin(), m_members.end(),
                     [](const Ref<CVEnumerationMember> &a, const Ref<CVEnumerationMember> &b) { return a->compareBySortValue(b.get()) < 0; });
    _didChange();
}

void CVEnumeration::sortMembersByName()
{
    Members sorted = m_members;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Ref<CVEnumerationMember> &a, const Ref<CVEnumerationMember> &b) { return a->compareByName(b.get()) < 0; });
    coalesced([&] {
        // The new order is recorded too, so undo brings back order and values together.
        _setMemberOrder(sorted);
        _willChange();
        _updateSortValues();
        _didChange();
    });
}

void CVEnumeration::_setMemberOrder(const Members &order)
{
    // Its own inverse: undoing calls it with the old order, which records the redo.
    cvundo::registerInverse<CVEnumeration>(undoManager(), this, [old = m_members](CVEnumeration &self) { self._setMemberOrder(old); });
    _willChange();
    m_members = order;
    _didChange();
}

// Numbers the members 0, 1, 2 and so on by position. Values that already fit record nothing.
void CVEnumeration::_updateSortValues()
{
    const Members current = m_members;
    double value = 0;
    for (const auto &member : current)
        member->setSortValue(value++);
}

// ---- Change reports

void CVEnumeration::startCoalescingNotifications()
{
    // Only the outermost bracket is recorded. Undo replays the pair in reverse, the recorded start
    // first and this stop last, so an undone change is coalesced too.
    if (m_notificationCoalesceCount == 0)
        cvundo::registerInverse<CVEnumeration>(undoManager(), this, [](CVEnumeration &self) { self.stopCoalescingNotifications(); });
    ++m_notificationCoalesceCount;
}

void CVEnumeration::stopCoalescingNotifications()
{
    if (m_notificationCoalesceCount <= 0)
        return;
    if (m_notificationCoalesceCount == 1) {
        // Done while the count is still 1, so the members' reports are held back. During undo or
        // redo the recorded inverses restore the values, and renumbering would interfere.
        if (m_didEnumerationChange && !cvundo::isUndoingOrRedoing(undoManager()))
            _updateSortValues();
        if (m_didEnumerationChange) {
            m_didEnumerationChange = false;
            if (m_column)
                m_column->enumerationDidChange(this);
        }
        cvundo::registerInverse<CVEnumeration>(undoManager(), this, [](CVEnumeration &self) { self.startCoalescingNotifications(); });
    }
    --m_notificationCoalesceCount;
}

void CVEnumeration::_willChange()
{
    // The flag lets just the first step of a compound change reach the column.
    if (m_didEnumerationChange)
        return;
    m_didEnumerationChange = true;
    if (m_column)
        m_column->enumerationWillChange(this);
}

void CVEnumeration::_didChange()
{
    // Inside a bracket the flag stays set, and stopCoalescingNotifications sends the report.
    if (isCoalescingNotifications())
        return;
    m_didEnumerationChange = false;
    if (m_column)
        m_column->enumerationDidChange(this);
}

void CVEnumeration::memberWillChange(CVEnumerationMember *)
{
    _willChange();
}

void CVEnumeration::memberDidChange(CVEnumerationMember *)
{
    _didChange();
}

// Needs the member's old name, so it has to be called before the name changes, and
// didChangeNameOfMember after.
void CVEnumeration::willChangeNameOfMember(CVEnumerationMember *member)
{
    if (m_membersByName.value(member->name()) == member)
        m_membersByName.remove(member->name());
}

void CVEnumeration::didChangeNameOfMember(CVEnumerationMember *member)
{
    m_membersByName.insert(member->name(), member);
}

// Counts up to the first free name: with "Red" and "Red #2" taken, "Red" gives "Red #3". A number
// in the base is not parsed, so a taken "Red #2" gives "Red #2 #2".
QString CVEnumeration::_uniqueMemberNameWithBase(const QString &base) const
{
    QString stem = base;
    int number = 2;
    if (stem.isEmpty()) {
        stem = platform::tr("Untitled");
        number = 1;
    }
    for (;; ++number) {
        // One arg() call: a base holding "%1" stays as typed.
        const QString candidate = platform::tr("%1 #%2").arg(stem, QString::number(number));
        if (!memberForString(candidate))
            return candidate;
    }
}
