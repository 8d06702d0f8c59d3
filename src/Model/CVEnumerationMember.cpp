/*
 * Gives a list entry its name and sort value, and keeps its list informed. A change records its
 * inverse on the list's undo manager, warns the list, sets the field and reports back. Outside a
 * list the same setters just assign, with no undo and no uniqueness check.
 */
#include "Model/CVEnumerationMember.h"

#include "Model/CVEnumeration.h"
#include "Model/CVUndo.h"

CVEnumerationMember::CVEnumerationMember(const QString &name, double sortValue) : m_name(name), m_sortValue(sortValue) {}

CVEnumerationMember::~CVEnumerationMember()
{
    // Done while m_enumeration still leads to the undo manager.
    if (platform::UndoManager *um = undoManager())
        um->removeAllActionsWithTarget(this);
    m_enumeration = nullptr;
}

platform::UndoManager *CVEnumerationMember::undoManager() const
{
    return m_enumeration ? m_enumeration->undoManager() : nullptr;
}

void CVEnumerationMember::setName(const QString &name)
{
    if (name == m_name)
        return;
    QString newName = name;
    if (m_enumeration) {
        CVEnumerationMember *holder = m_enumeration->memberForString(name);
        // The member itself may hold the name; only another holder forces a new one.
        if (name.isEmpty() || (holder && holder != this))
            newName = m_enumeration->_uniqueMemberNameWithBase(name);
    }
    _setName(newName);
}

void CVEnumerationMember::_setName(const QString &name)
{
    if (name == m_name)
        return;
    platform::Ref<CVEnumerationMember> keepAlive(this);
    // Undo goes through setName, so an old name taken in the meantime is made unique again.
    cvundo::registerInverse<CVEnumerationMember>(undoManager(), this, [old = m_name](CVEnumerationMember &self) { self.setName(old); });
    // Held so that both reports reach the same list, even if a callback detaches the member.
    platform::Ref<CVEnumeration> list(m_enumeration);
    if (list) {
        list->memberWillChange(this);
        // The index entry is found by the old name, so this precedes the assignment.
        list->willChangeNameOfMember(this);
    }
    m_name = name;
    if (list) {
        list->didChangeNameOfMember(this);
        list->memberDidChange(this);
    }
}

void CVEnumerationMember::setSortValue(double value)
{
    if (value == m_sortValue)
        return;
    cvundo::registerInverse<CVEnumerationMember>(undoManager(), this, [old = m_sortValue](CVEnumerationMember &self) { self.setSortValue(old); });
    platform::Ref<CVEnumeration> list(m_enumeration);
    if (list)
        list->memberWillChange(this);
    m_sortValue = value;
    if (list)
        list->memberDidChange(this);
}

CVEnumerationMember *CVEnumerationMember::nextMember() const
{
    if (!m_enumeration)
        return nullptr;
    const qsizetype index = m_enumeration->indexOfMember(this);
    // Null for the last member, or for one the list does not hold.
    return index >= 0 && index + 1 < m_enumeration->memberCount() ? m_enumeration->memberAtIndex(index + 1) : nullptr;
}

CVEnumerationMember *CVEnumerationMember::previousMember() const
{
    if (!m_enumeration)
        return nullptr;
    const qsizetype index = m_enumeration->indexOfMember(this);
    return index > 0 ? m_enumeration->memberAtIndex(index - 1) : nullptr;
}

int CVEnumerationMember::compareBySortValue(const CVEnumerationMember *other) const
{
    // A null member sorts before any other.
    if (!other)
        return 1;
    return m_sortValue < other->m_sortValue ? -1 : (m_sortValue > other->m_sortValue ? 1 : 0);
}

int CVEnumerationMember::compareByName(const CVEnumerationMember *other) const
{
    if (!other)
        return 1;
    const int c = m_name.compare(other->m_name, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

platform::Ref<CVEnumerationMember> CVEnumerationMember::copy() const
{
    // Only the name is carried over, not the sort value or the list; adding the copy to the same
    // list renames it.
    return platform::make<CVEnumerationMember>(m_name);
}
