/*
 * Builds, orders and hashes tab stops, with ordering and hash drawing on the same two fields as
 * equality.
 */
#include "Platform/Text/TextTab.h"

#include <QHashFunctions>

namespace platform {

// A kind outside the enum, such as 7, becomes a left tab.
TextTab::TextTab(TextTabType type, double location)
    : m_type(type >= LeftTabStopType && type <= DecimalTabStopType ? type : LeftTabStopType),
      m_location(location)
{
}

bool TextTab::operator<(const TextTab &other) const
{
    if (m_location != other.m_location)
        return m_location < other.m_location;
    return m_type < other.m_type;
}

size_t qHash(const TextTab &tab, size_t seed) noexcept
{
    return qHashMulti(seed, int(tab.tabStopType()), tab.location());
}

} // namespace platform
