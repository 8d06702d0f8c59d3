#pragma once

#include <QDateTime>

namespace platform {

// Wall-clock time and a monotonic seconds counter, injectable for tests.
class Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const;
    // Monotonic seconds for measuring intervals.
    virtual double seconds() const;

    // The system clock unless a test installed another (nullptr restores it;
    // the caller keeps ownership).
    static Clock &shared();
    static void setShared(Clock *clock);
};

// A clock that moves only when told.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    QDateTime now() const override;
    double seconds() const override { return m_seconds; }
    void advance(double seconds);
    void setNow(const QDateTime &now);

private:
    QDateTime m_start;
    double m_seconds = 0;
};

} // namespace platform
