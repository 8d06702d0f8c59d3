/*
 * Checks when queued notifications reach a center, in what order, and which are merged or
 * withdrawn before that. The fixture's observer writes each arrival to a list as name plus sender
 * tag, so one list comparison covers count, order and origin. Queued entries wait until pass()
 * runs the Qt event loop once or postPendingNotifications() is called, while PostNow delivers
 * inside the enqueue call itself. Observers may dequeue, enqueue or unregister while a post is
 * under way, and the later tests pin down what then still arrives.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NotificationQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace platform;

namespace {

class NotificationQueueTest : public ::testing::Test {
protected:
    NotificationCenter center;
    // Declared after center because members are built in declaration order and destroyed in
    // reverse: the queue is given a center that exists already and outlives it.
    NotificationQueue queue{center};
    QStringList arrived;
    int observer = 0;
    int senderA = 0, senderB = 0;

    void SetUp() override
    {
        // An empty name and a null sender match everything. Being registered first, this observer
        // records a notification before the ones the tests add can react to it.
        center.addObserver(&observer, QString(), nullptr, [this](const Notification &n) {
            arrived << n.name + (n.sender == &senderA ? "@A" : n.sender == &senderB ? "@B" : "@-");
        });
    }
    static void pass() { QCoreApplication::processEvents(); }
};

TEST_F(NotificationQueueTest, SameNameAndSenderInOnePassArriveOnce)
{
    for (int i = 0; i < 3; ++i)
        queue.enqueueNotification(Notification("N", &senderA), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification("N", &senderB), NotificationQueue::PostASAP);
    // Coalesces with the PostASAP entry for the same name and sender although the style differs,
    // so five calls end in two arrivals.
    queue.enqueueNotification(Notification("N", &senderB), NotificationQueue::PostWhenIdle);
    EXPECT_TRUE(arrived.isEmpty());
    pass();
    EXPECT_EQ(arrived, QStringList({"N@A", "N@B"}));
}

TEST_F(NotificationQueueTest, CoalescingByNameOnlyOrNotAtAll)
{
    queue.enqueueNotification(Notification("N", &senderA), NotificationQueue::PostASAP,
                              NotificationQueue::CoalescingOnName);
    // With the name alone compared, the sender does not matter: this one merges into the entry
    // from senderA, and N@B never shows up.
    queue.enqueueNotification(Notification("N", &senderB), NotificationQueue::PostASAP,
                              NotificationQueue::CoalescingOnName);
    queue.enqueueNotification(Notification("M", &senderA), NotificationQueue::PostASAP,
                              NotificationQueue::NoCoalescing);
    queue.enqueueNotification(Notification("M", &senderA), NotificationQueue::PostASAP,
                              NotificationQueue::NoCoalescing);
    pass();
    EXPECT_EQ(arrived, QStringList({"N@A", "M@A", "M@A"}));
}

TEST_F(NotificationQueueTest, AsSoonAsPossibleGoesBeforeIdle)
{
    queue.enqueueNotification(Notification("Idle", nullptr), NotificationQueue::PostWhenIdle);
    // Queued second but delivered first: the posting style outranks the order of the calls, and
    // one pass delivers both.
    queue.enqueueNotification(Notification("Soon", nullptr), NotificationQueue::PostASAP);
    pass();
    EXPECT_EQ(arrived, QStringList({"Soon@-", "Idle@-"}));
}

TEST_F(NotificationQueueTest, DequeuedNotificationNeverArrives)
{
    queue.enqueueNotification(Notification("N", &senderA), NotificationQueue::PostWhenIdle);
    queue.enqueueNotification(Notification("N", &senderB), NotificationQueue::PostWhenIdle);
    // With both flags set, name and sender must both match, so the entry from senderB stays
    // queued.
    queue.dequeueNotificationsMatching(Notification("N", &senderA),
                                       NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
    pass();
    EXPECT_EQ(arrived, QStringList({"N@B"}));
}

TEST_F(NotificationQueueTest, DequeuedByAnEarlierObserverOfTheSamePassNeverArrives)
{
    int o2 = 0;
    center.addObserver(&o2, "First", nullptr, [this](const Notification &) {
        queue.dequeueNotificationsMatching(Notification("Second", nullptr), NotificationQueue::CoalescingOnName);
        // Enqueued now: waits for the next pass.
        queue.enqueueNotification(Notification("Third", nullptr), NotificationQueue::PostASAP);
    });
    queue.enqueueNotification(Notification("First", nullptr), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification("Second", nullptr), NotificationQueue::PostASAP);
    // Delivers without the event loop. First's observer withdraws Second before its turn, and
    // Third, queued meanwhile, is left for pass().
    queue.postPendingNotifications();
    EXPECT_EQ(arrived, QStringList({"First@-"}));
    pass();
    EXPECT_EQ(arrived, QStringList({"First@-", "Third@-"}));
}

TEST_F(NotificationQueueTest, PostNowWithdrawsTheQueuedOnesAndPostsAtOnce)
{
    queue.enqueueNotification(Notification("N", &senderA), NotificationQueue::PostASAP);
    // Takes the queued N@A out before posting, so the list holds one entry at once and the later
    // pass adds none.
    queue.enqueueNotification(Notification("N", &senderA), NotificationQueue::PostNow);
    EXPECT_EQ(arrived, QStringList({"N@A"}));
    EXPECT_EQ(queue.pendingCount(), 0);
    pass();
    EXPECT_EQ(arrived, QStringList({"N@A"}));
}

TEST_F(NotificationQueueTest, ObserverRemovedDuringAQueuedPostIsNotCalledAfterwards)
{
    int victim = 0, remover = 0, victimCalls = 0;
    // Registered ahead of the victim, so it removes the victim before the first delivery gets that
    // far. In the second pass the same removal finds nothing left to remove, and the fixture's
    // observer still records both posts.
    center.addObserver(&remover, "N", nullptr, [&](const Notification &) { center.removeObserver(&victim); });
    center.addObserver(&victim, "N", nullptr, [&](const Notification &) { ++victimCalls; });
    queue.enqueueNotification(Notification("N", nullptr), NotificationQueue::PostASAP);
    pass();
    queue.enqueueNotification(Notification("N", nullptr), NotificationQueue::PostASAP);
    pass();
    EXPECT_EQ(victimCalls, 0);
    EXPECT_EQ(arrived.size(), 2);
}

} // namespace
