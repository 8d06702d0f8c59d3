/*
 * Ends a counted object's life, marking the shared flag dead before releasing it, because weak
 * references may still hold it.
 */
#include "Platform/Foundation/RefCounted.h"

namespace platform {

RefCounted::~RefCounted()
{
    if (m_weakFlag) {
        m_weakFlag->m_alive = false;
        m_weakFlag->release();
    }
}

WeakFlag *RefCounted::weakFlag() const
{
    if (!m_weakFlag)
        m_weakFlag = new WeakFlag;
    return m_weakFlag;
}

void RefCounted::destroy() const noexcept
{
    delete this;
}

} // namespace platform
