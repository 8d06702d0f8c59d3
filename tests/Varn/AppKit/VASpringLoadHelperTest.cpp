/*
 * Checks the timing of VASpringLoadHelper without real waiting. A manual timer source replaces the
 * shared one, so time passes only in advance(), and a recording delegate lists every flash change
 * and the final spring in order.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/ManualTimerSource.h"
#include "Varn/AppKit/VASpringLoadHelper.h"

#include <QStringList>

namespace {

struct Recorder : VASpringLoadHelperDelegate {
    bool flash = true;
    QStringList calls;
    bool springLoadHelperShouldFlash(VASpringLoadHelper *) override { return flash; }
    void springLoadHelperWantsFlash(VASpringLoadHelper *, bool on) override { calls << (on ? "on" : "off"); }
    void springLoadHelperWantsSpringLoad(VASpringLoadHelper *) override { calls << "spring"; }
};

struct SpringLoading : ::testing::Test {
    platform::ManualTimerSource timers;
    Recorder delegate;
    SpringLoading() { platform::TimerSource::setShared(&timers); }
    // Runs before the members are destroyed, so the shared pointer to timers is gone before timers
    // is.
    ~SpringLoading() override { platform::TimerSource::setShared(nullptr); }
};

} // namespace

TEST_F(SpringLoading, RestsThenFlashesThenFiresOnce)
{
    auto helper = VASpringLoadHelper::springLoadHelperWithDelegate(&delegate);
    helper->beginSpringLoad();
    timers.advance(VASpringLoadHelper::Delay - 0.01);
    EXPECT_TRUE(delegate.calls.isEmpty());
    timers.advance(5);
    // Three on/off pairs follow the rest, and the spring comes after the last "off".
    EXPECT_EQ(delegate.calls, QStringList({"on", "off", "on", "off", "on", "off", "spring"}));
    EXPECT_TRUE(helper->hasFired());
    EXPECT_FALSE(helper->isRunning());
    timers.advance(5);
    EXPECT_EQ(delegate.calls.count("spring"), 1);
}

TEST_F(SpringLoading, WithoutFlashingItFiresAtTheEndOfTheRest)
{
    delegate.flash = false;
    VASpringLoadHelper helper(&delegate);
    helper.beginSpringLoad();
    timers.advance(VASpringLoadHelper::Delay);
    EXPECT_EQ(delegate.calls, QStringList({"spring"}));
}

TEST_F(SpringLoading, CancelStopsAndLeavesTheFlashOff)
{
    VASpringLoadHelper helper(&delegate);
    helper.beginSpringLoad();
    timers.advance(VASpringLoadHelper::Delay + VASpringLoadHelper::FlashInterval / 2); // first flash is on
    ASSERT_EQ(delegate.calls, QStringList({"on"}));
    helper.cancelSpringLoad();
    // The cancel sends the "off" itself, before any more time passes; otherwise the flash would
    // stay on.
    EXPECT_EQ(delegate.calls, QStringList({"on", "off"}));
    timers.advance(10);
    EXPECT_FALSE(delegate.calls.contains("spring"));
    EXPECT_EQ(timers.activeTimerCount(), 0);
}

TEST_F(SpringLoading, MovingOnWaitsAgain)
{
    VASpringLoadHelper helper(&delegate);
    helper.beginSpringLoad();
    timers.advance(VASpringLoadHelper::Delay * 0.8);
    helper.updateSpringLoad();
    // By now 0.8 + 0.8 = 1.6 delays have passed since the start but only 0.8 since the update, so
    // silence shows that the wait began again.
    timers.advance(VASpringLoadHelper::Delay * 0.8);
    EXPECT_TRUE(delegate.calls.isEmpty());
    timers.advance(5);
    EXPECT_EQ(delegate.calls.count("spring"), 1);
}
