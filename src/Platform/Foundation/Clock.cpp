#include "Platform/Foundation/Clock.h"

#include <QElapsedTimer>

#include <cmath>

namespace platform {

namespace {
Clock *s_shared = nullptr;
}

Clock::~Clock() = default;

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

double Clock::seconds() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

Clock &Clock::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Clock &system = *new Clock;
    return s_shared ? *s_shared : system;
}

void Clock::setShared(Clock *clock)
{
    s_shared = clock;
}

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(qint64(std::llround(m_seconds * 1000.0)));
}

void ManualClock::advance(double seconds)
{
    m_seconds += seconds;
}

void ManualClock::setNow(const QDateTime &now)
{
    // The monotonic counter keeps running; only the wall clock jumps.
    m_start = now.addMSecs(-qint64(std::llround(m_seconds * 1000.0)));
}

} // namespace platform
