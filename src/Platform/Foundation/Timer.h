#pragma once

#include <functional>
#include <memory>

namespace platform {

// A one-shot or repeating timer on the main thread. Made by a TimerSource,
// so that tests can swap in a source whose time they advance themselves.
class Timer {
public:
    virtual ~Timer();
    // Restarts the timer when it is running.
    virtual void start(double seconds, bool repeats, std::function<void()> fn) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual double interval() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource();
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // The source code should take its timers from: Qt timers unless a test
    // installed another (setShared(nullptr) restores the Qt source; the
    // caller keeps ownership of what it installs).
    static TimerSource &shared();
    static void setShared(TimerSource *source);
};

} // namespace platform
