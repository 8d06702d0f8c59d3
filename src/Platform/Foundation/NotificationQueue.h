#pragma once

#include "Platform/Foundation/Notification.h"

#include <memory>
#include <vector>

namespace platform {

class DeferredCall;
class NotificationCenter;

// Notifications posted later through a notification centre, coalesced by
// name and/or sender. "As soon as possible" and "when idle" both post on the
// next pass of the event loop (the zero-interval timer Qt runs once pending
// window-system events are handled); the as-soon-as-possible ones go first.
// A notification enqueued while the queue delivers waits for the next pass.
// Main thread only.
class NotificationQueue {
public:
    enum PostingStyle { PostWhenIdle = 1, PostASAP = 2, PostNow = 3 };
    enum Coalescing { NoCoalescing = 0, CoalescingOnName = 1, CoalescingOnSender = 2 };

    explicit NotificationQueue(NotificationCenter &center);
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue &) = delete;
    NotificationQueue &operator=(const NotificationQueue &) = delete;

    // Posts through NotificationCenter::defaultCenter().
    static NotificationQueue &defaultQueue();

    // With a coalescing mask, a notification matching one already queued is
    // dropped (the queued one keeps its place); PostNow instead withdraws the
    // matching queued ones and posts at once.
    void enqueueNotification(const Notification &notification, PostingStyle style,
                             int coalesceMask = CoalescingOnName | CoalescingOnSender);
    // Withdraws the queued notifications matching by the mask (NoCoalescing
    // counts as matching by name and sender).
    void dequeueNotificationsMatching(const Notification &notification, int coalesceMask);

    int pendingCount() const { return int(m_pending.size()); }
    // Posts everything queued now (tests, and shutdown paths that must not wait).
    void postPendingNotifications();

private:
    struct Pending {
        Notification notification;
        PostingStyle style;
        bool done = false; // posted or withdrawn
    };
    static bool matches(const Notification &a, const Notification &b, int mask);

    NotificationCenter &m_center;
    std::vector<std::shared_ptr<Pending>> m_pending;
    // The pass being delivered: still "queued" until each one is posted.
    std::vector<std::shared_ptr<Pending>> m_delivering;
    std::unique_ptr<DeferredCall> m_pass;
};

} // namespace platform
