/*
 * Puts the Timer interface on top of QTimer and hands out the source that code takes its timers
 * from. TimerSource::shared() gives the installed source or, with none installed, a Qt one built
 * on the first call.
 */
#include "Platform/Foundation/Timer.h"

#include <QTimer>

#include <cmath>

namespace platform {

Timer::~Timer() = default;
TimerSource::~TimerSource() = default;

namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A copy: the function may restart or destroy this timer.
            if (auto fn = m_fn)
                fn();
        });
    }
    void start(double seconds, bool repeats, std::function<void()> fn) override
    {
        // Negative times become 0. interval() reports this value, while the QTimer gets whole
        // milliseconds: 0.0016 s starts it with 2. The cap of 2.0e6 seconds gives 2,000,000,000
        // ms, which still fits in an int.
        m_interval = std::max(0.0, seconds);
        m_fn = std::move(fn);
        m_timer.setSingleShot(!repeats);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(int(std::lround(std::min(m_interval, 2.0e6) * 1000.0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    double interval() const override { return m_interval; }

private:
    QTimer m_timer;
    std::function<void()> m_fn;
    double m_interval = 0;
};

class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
};

TimerSource *s_shared = nullptr;

} // namespace

TimerSource &TimerSource::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QtTimerSource &qtSource = *new QtTimerSource;
    return s_shared ? *s_shared : qtSource;
}

void TimerSource::setShared(TimerSource *source)
{
    s_shared = source;
}

} // namespace platform
