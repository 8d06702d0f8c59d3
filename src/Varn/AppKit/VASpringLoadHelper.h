#pragma once

#include <memory>

namespace platform {
class Timer;
}

class VASpringLoadHelper;

class VASpringLoadHelperDelegate {
public:
    virtual ~VASpringLoadHelperDelegate();
    // Whether the target blinks before it opens.
    virtual bool springLoadHelperShouldFlash(VASpringLoadHelper *helper) = 0;
    virtual void springLoadHelperWantsFlash(VASpringLoadHelper *helper, bool flashOn) = 0;
    virtual void springLoadHelperWantsSpringLoad(VASpringLoadHelper *helper) = 0;
};

// Opens what a drag rests on: after the drag has rested for the delay, the
// target flashes a few times (when the delegate wants it) and then springs
// open, once. Moving on restarts the wait; cancelling stops everything and
// leaves the flash off. Timers come from platform::TimerSource::shared().
class VASpringLoadHelper {
public:
    static std::unique_ptr<VASpringLoadHelper> springLoadHelperWithDelegate(VASpringLoadHelperDelegate *delegate);
    explicit VASpringLoadHelper(VASpringLoadHelperDelegate *delegate);
    ~VASpringLoadHelper();
    VASpringLoadHelper(const VASpringLoadHelper &) = delete;
    VASpringLoadHelper &operator=(const VASpringLoadHelper &) = delete;

    void beginSpringLoad();
    // The drag moved: wait again from now (nothing once it has fired).
    void updateSpringLoad();
    void cancelSpringLoad();

    bool isRunning() const;
    bool hasFired() const { return m_fired; }

    static constexpr double Delay = 0.7;         // seconds of rest before flashing
    static constexpr double FlashInterval = 0.08; // each on or off phase
    static constexpr int FlashPhases = 6;         // three blinks

private:
    void waited();
    void flashStep();

    VASpringLoadHelperDelegate *m_delegate;
    std::unique_ptr<platform::Timer> m_timer;
    int m_phase = 0;
    bool m_flashOn = false;
    bool m_fired = false;
    bool m_begun = false;
};
