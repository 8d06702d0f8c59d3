/*
 * Checks how font set changes reach antialias threshold observers once the fixes are posed, and
 * which calls still go through to the platform's notification centre. Observers are told directly,
 * without being registered with the centre, while other notifications take the normal path. Posed
 * state, the environment variable, the log handler and the default centre are shared by the whole
 * process, so the fixture resets the first three around each test and the tests take their own
 * subscriptions off the centre.
 */
#include "Extensions/NotificationCenterFixes.h"

#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <memory>

using ext::AntialiasThresholdObserver;
using ext::NotificationCenterFixes;

namespace {

class Counter : public AntialiasThresholdObserver {
public:
    int calls = 0;
    std::function<void()> onCall;
    void _antialiasThresholdChanged(const platform::Notification &) override
    {
        ++calls;
        if (onCall)
            onCall();
    }
};

class NotificationCenterFixesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset at both ends of a test, so that neither posing nor observers carry over from one
        // test to the next.
        NotificationCenterFixes::resetForTesting();
        qunsetenv("CV_NO_NOTIFICATION_CENTER_HACK");
        // The handler captures the fixture, so TearDown must put the former one back before the
        // fixture is destroyed.
        previousLog = platform::setLogHandler([this](const QString &line) { logs.append(line); });
    }
    void TearDown() override
    {
        platform::setLogHandler(previousLog);
        qunsetenv("CV_NO_NOTIFICATION_CENTER_HACK");
        NotificationCenterFixes::resetForTesting();
    }
    static void postFontSet() { NotificationCenterFixes::postNotificationName(ext::FontSetChangedNotification, nullptr); }

    QStringList logs;
    std::function<void(const QString &)> previousLog;
};

TEST_F(NotificationCenterFixesTest, ObserversAreToldDirectlyOnceAndNeverAfterLeaving)
{
    NotificationCenterFixes::performPosing();
    ASSERT_TRUE(NotificationCenterFixes::isPosed());
    // Taken after posing, so that the comparison below shows only what adding the three observers
    // does to the centre: nothing.
    const int centreObservers = platform::NotificationCenter::defaultCenter().observerCount();
    Counter stays, leaves;
    auto released = std::make_unique<Counter>();
    for (Counter *c : {&stays, &leaves, released.get()})
        NotificationCenterFixes::addAntialiasThresholdObserver(c);
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(), centreObservers);

    int hookCalls = 0;
    NotificationCenterFixes::setFontSetWillChangeHook([&](const platform::Notification &) {
        EXPECT_EQ(stays.calls, 0 + hookCalls); // the hook hears it before any observer
        ++hookCalls;
    });
    NotificationCenterFixes::removeObserverNameObject(&leaves, "Counter", ext::FontSetChangedNotification, nullptr);
    released.reset(); // gone without removing itself
    postFontSet();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(stays.calls, 1);
    EXPECT_EQ(leaves.calls, 0);
    // Three were added, one removed itself and one was destroyed, which leaves one.
    EXPECT_EQ(NotificationCenterFixes::antialiasThresholdObserverCount(), 1);
}

TEST_F(NotificationCenterFixesTest, AnObserverRemovedDuringDeliveryIsSkipped)
{
    NotificationCenterFixes::performPosing();
    Counter a, b;
    NotificationCenterFixes::addAntialiasThresholdObserver(&a);
    NotificationCenterFixes::addAntialiasThresholdObserver(&b);
    // Whichever is told first removes the other.
    a.onCall = [&] { NotificationCenterFixes::removeObserver(&b, "Counter"); };
    // The removals are mutual so that the test doesn't depend on the order of delivery.
    b.onCall = [&] { NotificationCenterFixes::removeObserver(&a, "Counter"); };
    postFontSet();
    // The first one told gets its call and removes the other, which must then get none. Delivery
    // over a fixed list without a second look would give 2.
    EXPECT_EQ(a.calls + b.calls, 1);
}

TEST_F(NotificationCenterFixesTest, OtherNotificationsAndSwitchedOffFixUseTheCentre)
{
    for (bool switchedOff : {false, true}) {
        SCOPED_TRACE(switchedOff ? "switched off" : "posed");
        // Undoes the posing of the first pass. The variable is set only in the second and last
        // pass, and has to be set before performPosing() for the fix to stay off.
        NotificationCenterFixes::resetForTesting();
        if (switchedOff)
            qputenv("CV_NO_NOTIFICATION_CENTER_HACK", "1");
        NotificationCenterFixes::performPosing();
        EXPECT_EQ(NotificationCenterFixes::isPosed(), !switchedOff);

        int other = 0, centreFontSet = 0;
        // Only its address matters, as the identity of the observer.
        int tag;
        NotificationCenterFixes::addObserver(&tag, "Watcher", QStringLiteral("Other"), nullptr,
                                             [&](const platform::Notification &) { ++other; });
        // Subscribed with the centre itself: only the platform path tells it.
        NotificationCenterFixes::addObserver(&tag, "Watcher", ext::FontSetChangedNotification, nullptr,
                                             [&](const platform::Notification &) { ++centreFontSet; });
        Counter direct;
        NotificationCenterFixes::addAntialiasThresholdObserver(&direct);
        NotificationCenterFixes::postNotificationName(QStringLiteral("Other"), nullptr);
        postFontSet();
        EXPECT_EQ(other, 1);
        // Threshold observers hear the change in both modes; only the route differs, as the
        // centre's own subscriber shows next.
        EXPECT_EQ(direct.calls, 1);
        EXPECT_EQ(centreFontSet, switchedOff ? 1 : 0);
        // The subscriptions hold references to locals of this pass, so they must be off the shared
        // centre before the pass ends.
        platform::NotificationCenter::defaultCenter().removeObserver(&tag);
    }
}

TEST_F(NotificationCenterFixesTest, DeadRegistrationsDropAndTextStorageSubscriptionsAreLogged)
{
    NotificationCenterFixes::performPosing();
    auto &centre = platform::NotificationCenter::defaultCenter();
    const int before = centre.observerCount();
    int tag;
    // This name is dropped on the way in: the returned id is 0 and the centre's count doesn't
    // move.
    EXPECT_EQ(NotificationCenterFixes::addObserver(&tag, "Watcher", QStringLiteral("NSWillBecomeMultiThreadedNotification"),
                                                   nullptr, [](const platform::Notification &) {}),
              0u);
    EXPECT_EQ(centre.observerCount(), before);

    // A text storage that never subscribed costs no call into the centre...
    int storage;
    int heard = 0;
    // Subscribes with the centre directly, so the fixes don't learn that this observer has a
    // registration.
    centre.addObserver(&storage, QStringLiteral("Ping"), nullptr, [&](const platform::Notification &) { ++heard; });
    NotificationCenterFixes::removeObserver(&storage, "CVTextStorage");
    centre.postNotificationName(QStringLiteral("Ping"), nullptr);
    EXPECT_EQ(heard, 1); // the centre was not asked
    // ...once one subscribes (logged), removals go to the centre.
    NotificationCenterFixes::addObserver(&storage, "CVTextStorage", QStringLiteral("Pong"), nullptr,
                                         [](const platform::Notification &) {});
    // Exactly one line also shows that the steps before logged nothing. It is an ASSERT because
    // first() needs a non-empty list.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().contains(QStringLiteral("CVTextStorage"))) << logs.first().toStdString();
    EXPECT_TRUE(logs.first().contains(QStringLiteral("unexpectedly subscribed for notification name:Pong")));
    NotificationCenterFixes::removeObserver(&storage, "CVTextStorage");
    centre.postNotificationName(QStringLiteral("Ping"), nullptr);
    // Still 1: the second removal did reach the centre and took the Ping subscription away along
    // with Pong.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(centre.observerCount(), before);
}

} // namespace
