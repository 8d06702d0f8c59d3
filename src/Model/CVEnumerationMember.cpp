#include "Model/CVEnumerationMember.h"

CVEnumerationMember::CVEnumerationMember(const QString &name, int sortValue) : m_name(name), m_sortValue(sortValue) {}

int CVEnumerationMember::compareBySortValue(const CVEnumerationMember *other) const
{
    if (!other)
        return 1;
    return m_sortValue < other->m_sortValue ? -1 : (m_sortValue > other->m_sortValue ? 1 : 0);
}
