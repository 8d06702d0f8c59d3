#pragma once

#include "Platform/Foundation/Timer.h"

#include <QtGlobal>

#include <vector>

namespace platform {

class ManualClock;

// Timers that fire only when a test advances time: no sleeping, and the
// order of firing follows the due times exactly.
class ManualTimerSource : public TimerSource {
public:
    ManualTimerSource();
    ~ManualTimerSource() override;

    std::unique_ptr<Timer> createTimer() override;

    // Fires every timer that falls due within the next `seconds`, in order,
    // moving the attached clock along with each one.
    void advance(double seconds);
    double now() const { return m_now; }
    int activeTimerCount() const;
    void setClock(ManualClock *clock) { m_clock = clock; }

private:
    class ManualTimer;
    friend class ManualTimer;
    void setNow(double t);

    std::vector<ManualTimer *> m_timers;
    ManualClock *m_clock = nullptr;
    double m_now = 0;
    quint64 m_nextSerial = 0;
};

} // namespace platform
