/*
 * Builds text shadows whose blur radius is never negative (NaN also becomes 0) and hashes them by
 * offset, blur and colour together.
 */
#include "Platform/Text/Shadow.h"

#include <QHashFunctions>

namespace platform {

Shadow::Shadow(QSizeF offset, double blurRadius, QColor color)
    : m_offset(offset), m_blurRadius(blurRadius > 0 ? blurRadius : 0), m_color(color)
{
}

size_t qHash(const Shadow &shadow, size_t seed) noexcept
{
    return qHashMulti(seed, shadow.shadowOffset().width(), shadow.shadowOffset().height(),
                      shadow.shadowBlurRadius(), shadow.shadowColor().rgba());
}

} // namespace platform
