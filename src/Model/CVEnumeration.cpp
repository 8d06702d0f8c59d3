#include "Model/CVEnumeration.h"

#include "Model/CVEnumerationMember.h"

#include <algorithm>

CVEnumeration::CVEnumeration() = default;

CVEnumeration::~CVEnumeration()
{
    for (const auto &member : m_members)
        member->_setEnumeration(nullptr);
}

CVEnumerationMember *CVEnumeration::memberAtIndex(qsizetype index) const
{
    return index >= 0 && index < memberCount() ? m_members[size_t(index)].get() : nullptr;
}

CVEnumerationMember *CVEnumeration::memberForString(const QString &name) const
{
    for (const auto &member : m_members) {
        if (member->name() == name)
            return member.get();
    }
    return nullptr;
}

CVEnumerationMember *CVEnumeration::addMemberWithName(const QString &name)
{
    if (CVEnumerationMember *existing = memberForString(name))
        return existing;
    auto member = platform::make<CVEnumerationMember>(name, int(m_members.size()));
    member->_setEnumeration(this);
    m_members.push_back(member);
    return member.get();
}

void CVEnumeration::addMembersWithNamesFromArray(const QStringList &names)
{
    for (const QString &name : names)
        addMemberWithName(name);
}

void CVEnumeration::sortMembersByName()
{
    std::stable_sort(m_members.begin(), m_members.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a->name(), b->name()) < 0;
    });
    renumber();
}

void CVEnumeration::renumber()
{
    int value = 0;
    for (const auto &member : m_members)
        member->setSortValue(value++);
}
