/*
 * Holds notifications back and posts them later through a center, merging those that match.
 * Enqueuing drops a notification that an undelivered one already covers, otherwise appends it to
 * m_pending and schedules the pass. The pass swaps m_pending into m_delivering and posts from
 * there, so what observers enqueue meanwhile waits for another pass. The done flag marks entries
 * delivered or withdrawn.
 */
#include "Platform/Foundation/NotificationQueue.h"

#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationQueue::NotificationQueue(NotificationCenter &center)
    : m_center(center), m_pass(std::make_unique<DeferredCall>([this] {
          postPendingNotifications();
          // Observers may have enqueued more during the pass, which took only what was there at
          // its start.
          if (!m_pending.empty())
              m_pass->schedule();
      }))
{
}

NotificationQueue::~NotificationQueue() = default;

NotificationQueue &NotificationQueue::defaultQueue()
{
    static NotificationQueue *queue = new NotificationQueue(NotificationCenter::defaultCenter());
    return *queue;
}

// Each bit set in the mask must agree: on name alone, two senders' notifications of one name
// match; with both bits they do not.
bool NotificationQueue::matches(const Notification &a, const Notification &b, int mask)
{
    if (mask == NoCoalescing)
        return false;
    if ((mask & CoalescingOnName) && a.name != b.name)
        return false;
    if ((mask & CoalescingOnSender) && a.sender != b.sender)
        return false;
    return true;
}

void NotificationQueue::enqueueNotification(const Notification &notification, PostingStyle style, int coalesceMask)
{
    if (style == PostNow) {
        if (coalesceMask != NoCoalescing)
            dequeueNotificationsMatching(notification, coalesceMask);
        m_center.postNotification(notification);
        return;
    }
    // The earlier notification wins and keeps its own details and style; the new one is dropped.
    for (const auto *list : {&m_delivering, &m_pending}) {
        for (const auto &p : *list) {
            if (!p->done && matches(p->notification, notification, coalesceMask))
                return;
        }
    }
    auto p = std::make_shared<Pending>();
    p->notification = notification;
    p->style = style;
    m_pending.push_back(std::move(p));
    m_pass->schedule();
}

void NotificationQueue::dequeueNotificationsMatching(const Notification &notification, int coalesceMask)
{
    // As a mask for removal, NoCoalescing would match nothing, so it stands for name and sender
    // together.
    if (coalesceMask == NoCoalescing)
        coalesceMask = CoalescingOnName | CoalescingOnSender;
    // A running pass walks this list by index, so its entries are flagged and not erased.
    for (const auto &p : m_delivering) {
        if (matches(p->notification, notification, coalesceMask))
            p->done = true;
    }
    std::vector<std::shared_ptr<Pending>> removed; // released after the list is consistent
    auto it = std::stable_partition(m_pending.begin(), m_pending.end(), [&](const auto &p) {
        return !matches(p->notification, notification, coalesceMask);
    });
    std::move(it, m_pending.end(), std::back_inserter(removed));
    m_pending.erase(it, m_pending.end());
    for (const auto &p : removed)
        p->done = true;
}

void NotificationQueue::postPendingNotifications()
{
    if (!m_delivering.empty())
        return; // re-entered from an observer: the outer pass goes on
    m_delivering.swap(m_pending);
    // PostASAP goes first, with the order kept inside both groups: A, B (PostASAP), C is posted as
    // B, A, C.
    std::stable_partition(m_delivering.begin(), m_delivering.end(),
                          [](const auto &p) { return p->style == PostASAP; });
    // Clears the list even when an observer throws; left filled, it would make later passes return
    // at once.
    struct Clear {
        std::vector<std::shared_ptr<Pending>> &list;
        ~Clear() { list.clear(); }
    } clear{m_delivering};
    for (size_t i = 0; i < m_delivering.size(); ++i) {
        const std::shared_ptr<Pending> p = m_delivering[i];
        if (p->done)
            continue;
        // Set before posting, so an observer may enqueue an equal notification again without it
        // being merged into this one.
        p->done = true;
        m_center.postNotification(p->notification);
    }
}

} // namespace platform
