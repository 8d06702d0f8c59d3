/*
 * Exercises deferred calls, hand-driven timers and the replaceable clock without waiting for real
 * time. Deferred calls run when the Qt event loop makes a pass; timers from a ManualTimerSource
 * run inside advance, which also moves the clock attached to the source. The shared clock is
 * process-wide, so a test that replaces it must put it back.
 */
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace platform;

namespace {

TEST(DeferredCall, RunsOnceOnTheNextPassAndCanBeCancelled)
{
    int calls = 0;
    DeferredCall call([&] { ++calls; });
    call.schedule();
    call.schedule();
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    call.schedule();
    call.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    call.schedule();
    // performNow uses up the pending call, so no second run is left waiting.
    call.performNow();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(call.isScheduled());
}

TEST(ManualTimerSource, FiresInDueOrderAndMovesTheClock)
{
    ManualTimerSource source;
    ManualClock clock;
    source.setClock(&clock);
    std::vector<std::pair<char, double>> fired;
    auto once = source.createTimer();
    auto repeating = source.createTimer();
    once->start(0.25, false, [&] { fired.emplace_back('o', clock.seconds()); });
    repeating->start(0.1, true, [&] {
        fired.emplace_back('r', clock.seconds());
        if (fired.size() >= 4)
            repeating->stop();
    });
    // Time 0.05 is before the first due time. The next advance ends at 1.05 and meets r at 0.1 and
    // 0.2, o at 0.25 and r at 0.3, where the fourth entry stops the repeating timer.
    source.advance(0.05);
    EXPECT_TRUE(fired.empty());
    source.advance(1.0);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].first, 'r');
    EXPECT_NEAR(fired[0].second, 0.1, 1e-9);
    EXPECT_EQ(fired[2].first, 'o');
    EXPECT_NEAR(fired[2].second, 0.25, 1e-9);
    EXPECT_EQ(fired[3].first, 'r');
    EXPECT_NEAR(fired[3].second, 0.3, 1e-9);
    EXPECT_NEAR(clock.seconds(), 1.05, 1e-9);
    EXPECT_EQ(source.activeTimerCount(), 0);
}

TEST(ManualTimerSource, TimerDestroyedByItsOwnFunctionAndZeroIntervalRepeat)
{
    ManualTimerSource source;
    auto doomed = source.createTimer();
    int calls = 0;
    // The timer goes away while its own function runs, so the function touches nothing after reset
    // and advance must not come back to the timer.
    doomed->start(0.1, true, [&] {
        ++calls;
        doomed.reset();
    });
    auto spinner = source.createTimer();
    int spins = 0;
    spinner->start(0, true, [&] { ++spins; });
    source.advance(1);
    source.advance(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spins, 2); // once per advance, never forever
}

TEST(Clock, SharedClockIsInjectable)
{
    ManualClock manual(QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC));
    Clock::setShared(&manual);
    manual.advance(90);
    EXPECT_EQ(Clock::shared().now(), QDateTime(QDate(2020, 5, 1), QTime(12, 1, 30), Qt::UTC));
    manual.setNow(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_DOUBLE_EQ(Clock::shared().seconds(), 90); // monotonic seconds keep running
    // manual is a local, so the shared clock must stop referring to it before the test returns.
    Clock::setShared(nullptr);
    EXPECT_NE(&Clock::shared(), &manual);
}

} // namespace
