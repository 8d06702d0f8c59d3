/*
 * Drives a notification center with local variables whose addresses serve as observers and
 * senders, and counts the calls each registration gets. Posts are synchronous here: counters are
 * compared right after each post. The tests cover filtering by name and sender, changes to the
 * registrations from inside a running callback, a counted sender released in mid-post, and removal
 * by token.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Thing : RefCounted {};

TEST(NotificationCenter, MatchesByNameAndSender)
{
    NotificationCenter nc;
    int a = 0, b = 0, any = 0;
    int s1, s2, obs;
    nc.addObserver(&obs, "N", &s1, [&](const Notification &) { ++a; });
    nc.addObserver(&obs, "N", nullptr, [&](const Notification &) { ++b; });
    nc.addObserver(&obs, QString(), nullptr, [&](const Notification &) { ++any; });
    nc.postNotificationName("N", &s1);
    nc.postNotificationName("N", &s2);
    nc.postNotificationName("M", nullptr);
    // The posts are N from s1, N from s2 and M without a sender: the first filter takes one, the
    // second both N's, the unfiltered one all three.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(any, 3);
    // The same observer holds three registrations, so name and sender narrow the removal to the
    // first; b still rises to 3.
    nc.removeObserver(&obs, "N", &s1);
    nc.postNotificationName("N", &s1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalledAfterwards)
{
    NotificationCenter nc;
    int first = 0, second = 0, added = 0;
    int o1, o2, o3;
    nc.addObserver(&o1, "N", nullptr, [&](const Notification &) {
        ++first;
        nc.removeObserver(&o2);
        nc.addObserver(&o3, "N", nullptr, [&](const Notification &) { ++added; });
        nc.removeObserver(&o1); // itself, while running
    });
    nc.addObserver(&o2, "N", nullptr, [&](const Notification &) { ++second; });
    nc.postNotificationName("N", nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(added, 0); // added during the post: hears only the next one
    nc.postNotificationName("N", nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, CountedSenderIsRetainedAndFoundAgain)
{
    NotificationCenter nc;
    Ref<Thing> thing = make<Thing>();
    Thing *raw = thing.get();
    int obs;
    int seen = 0;
    nc.addObserver(&obs, "N", raw, [&](const Notification &n) {
        // From here the notification's own reference keeps the object alive for the checks below.
        thing = nullptr; // the poster's reference goes away meanwhile
        EXPECT_EQ(n.senderAs<Thing>(), raw);
        EXPECT_TRUE(n.retainedSender);
        ++seen;
    });
    nc.postNotificationName("N", thing.get());
    EXPECT_EQ(seen, 1);
}

TEST(NotificationCenter, RemoveByToken)
{
    NotificationCenter nc;
    int obs, calls = 0;
    const auto token = nc.addObserver(&obs, "N", nullptr, [&](const Notification &) { ++calls; });
    nc.addObserver(&obs, "N", nullptr, [&](const Notification &) { ++calls; });
    // Both registrations share observer, name and sender, so only the token tells them apart.
    nc.removeObserver(token);
    nc.postNotificationName("N", nullptr);
    EXPECT_EQ(calls, 1);
}

} // namespace
