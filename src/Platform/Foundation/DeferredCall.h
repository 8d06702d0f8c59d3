#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace platform {

// Performs a function once on the next pass of the event loop, however often
// it is scheduled before then (a zero-interval single-shot timer). Main thread.
class DeferredCall {
public:
    explicit DeferredCall(std::function<void()> fn = {});
    ~DeferredCall();
    DeferredCall(const DeferredCall &) = delete;
    DeferredCall &operator=(const DeferredCall &) = delete;

    void setFunction(std::function<void()> fn);
    void schedule();
    void cancel();
    bool isScheduled() const;
    // Runs a scheduled call at once (and unschedules it); does nothing otherwise.
    void performNow();

private:
    void fire();
    std::function<void()> m_fn;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace platform
