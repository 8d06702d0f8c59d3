/*
 * Runs timers on a time moved by hand. A timer enters itself in its source's list when made,
 * leaves it when destroyed, and gets a due time and a serial number when started. advance() then
 * picks the earliest due timer again and again, moves the time to it and runs its function. Source
 * and timers may be destroyed in either order, as the source clears their back pointers.
 */
#include "Platform/Foundation/ManualTimerSource.h"

#include "Platform/Foundation/Clock.h"

#include <QtGlobal>

#include <algorithm>

namespace platform {

class ManualTimerSource::ManualTimer final : public Timer {
public:
    explicit ManualTimer(ManualTimerSource *source) : m_source(source) { source->m_timers.push_back(this); }
    ~ManualTimer() override
    {
        if (m_source) {
            auto &list = m_source->m_timers;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    void start(double seconds, bool repeats, std::function<void()> fn) override
    {
        m_interval = std::max(0.0, seconds);
        m_repeats = repeats;
        m_fn = std::move(fn);
        // Once the source is gone nothing could fire the timer, so it stays inactive.
        m_active = m_source != nullptr;
        if (m_source) {
            m_due = m_source->m_now + m_interval;
            // Breaks ties: of two timers due at the same moment, the one started or rearmed first
            // fires first.
            m_serial = m_source->m_nextSerial++;
        }
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    double interval() const override { return m_interval; }

    ManualTimerSource *m_source;
    std::function<void()> m_fn;
    double m_interval = 0;
    double m_due = 0;
    quint64 m_serial = 0;
    bool m_repeats = false;
    bool m_active = false;
};

ManualTimerSource::ManualTimerSource() = default;

ManualTimerSource::~ManualTimerSource()
{
    for (ManualTimer *t : m_timers) {
        t->m_source = nullptr;
        t->m_active = false;
    }
}

std::unique_ptr<Timer> ManualTimerSource::createTimer()
{
    return std::make_unique<ManualTimer>(this);
}

int ManualTimerSource::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer *t) { return t->m_active; }));
}

void ManualTimerSource::setNow(double t)
{
    // The clock moves by the difference, so it may start from another time than this source.
    if (m_clock && t > m_now)
        m_clock->advance(t - m_now);
    m_now = t;
}

void ManualTimerSource::advance(double seconds)
{
    const double target = m_now + std::max(0.0, seconds);
    // A repeating zero-interval timer fires once per advance, not forever.
    std::vector<ManualTimer *> firedAtZero;
    for (;;) {
        ManualTimer *next = nullptr;
        // Searched afresh each round, since the function just run may have started, stopped or
        // destroyed timers.
        for (ManualTimer *t : m_timers) {
            if (!t->m_active || t->m_due > target)
                continue;
            if (t->m_interval <= 0 && t->m_repeats
                && std::find(firedAtZero.begin(), firedAtZero.end(), t) != firedAtZero.end())
                continue;
            if (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_serial < next->m_serial))
                next = t;
        }
        if (!next)
            break;
        setNow(std::max(m_now, next->m_due));
        if (next->m_repeats) {
            // Rearmed before its function runs, so that a stop or restart in there holds. Counted
            // from the due time: interval 2 started at 0, advance(5) fires at 2 and 4 and leaves 6
            // due.
            next->m_due += next->m_interval;
            next->m_serial = m_nextSerial++;
            if (next->m_interval <= 0)
                firedAtZero.push_back(next);
        } else {
            next->m_active = false;
        }
        auto fn = next->m_fn; // the timer may be destroyed by its own function
        if (fn)
            fn();
    }
    setNow(target);
}

} // namespace platform
