#pragma once

#include <condition_variable>
#include <mutex>

// A lock that carries an integer condition: a taker may wait until the
// condition has a given value, and the holder sets it when it lets go.
// The recording threads hand buffers and their running state over with it.
class CVConditionLock {
public:
    explicit CVConditionLock(int condition = 0) : m_condition(condition) {}
    CVConditionLock(const CVConditionLock &) = delete;
    CVConditionLock &operator=(const CVConditionLock &) = delete;

    void lock();
    void lockWhenCondition(int condition);
    void unlock();
    void unlockWithCondition(int condition);
    int condition() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_condition;
};
