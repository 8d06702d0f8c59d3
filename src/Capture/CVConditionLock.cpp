/*
 * Keeps ownership in a flag guarded by a briefly held mutex, so the condition can be read while
 * another thread owns the lock.
 */
#include "Capture/CVConditionLock.h"

void CVConditionLock::lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_held; });
    m_held = true;
}

void CVConditionLock::lockWhenCondition(int condition)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this, condition] { return !m_held && m_condition == condition; });
    m_held = true;
}

void CVConditionLock::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

void CVConditionLock::unlockWithCondition(int condition)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = false;
        m_condition = condition;
    }
    // Waiters may want different conditions, so all are woken; waking just one could pick a thread
    // whose condition does not match.
    m_changed.notify_all();
}

int CVConditionLock::condition() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_condition;
}
