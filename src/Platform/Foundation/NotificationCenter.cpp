/*
 * Keeps observers in the order they registered and calls the matching ones straight from the
 * posting call. Their records are shared: a delivery walks its own snapshot while the list
 * changes, and a flag in each record tells it whom to skip. The removal overloads differ only in
 * the predicate they hand to one helper. Nothing here locks, so all calls belong on one thread.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

// Owned by the list and by the snapshots of running deliveries together, so a callback that
// removes itself is not destroyed while it runs.
struct NotificationCenter::Observer {
    Token token;
    const void *observer;
    QString name;
    const void *sender;
    Callback callback;
    bool removed = false;
};

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    // A delivery still running holds its own records and sees these flags after the list is gone.
    for (auto &o : m_observers)
        o->removed = true;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister from static destructors.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void *observer, const QString &name,
                                                          const void *sender, Callback callback)
{
    auto o = std::make_shared<Observer>();
    // Tokens count up from 1, so 0 can serve a caller as "none".
    o->token = m_nextToken++;
    o->observer = observer;
    o->name = name;
    o->sender = sender;
    o->callback = std::move(callback);
    m_observers.push_back(o);
    return o->token;
}

template <class Pred>
void NotificationCenter::removeWhere(Pred pred)
{
    auto &list = m_observers;
    // The callbacks are destroyed after the list is consistent again: a
    // captured object's destructor may come back here.
    std::vector<std::shared_ptr<Observer>> removed;
    // Stable, so the observers that stay keep their order of delivery.
    auto it = std::stable_partition(list.begin(), list.end(), [&](const auto &o) { return !pred(*o); });
    for (auto r = it; r != list.end(); ++r) {
        (*r)->removed = true;
        // Moved out, the list's tail holds only null pointers, and the erase below destroys no
        // callback.
        removed.push_back(std::move(*r));
    }
    list.erase(it, list.end());
}

void NotificationCenter::removeObserver(Token token)
{
    removeWhere([&](const Observer &o) { return o.token == token; });
}

void NotificationCenter::removeObserver(const void *observer)
{
    // Observers registered with a null pointer are not removed as a group; their tokens still
    // remove them.
    if (!observer)
        return;
    removeWhere([&](const Observer &o) { return o.observer == observer; });
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *sender)
{
    if (!observer)
        return;
    // A null name or sender widens the removal to any; an empty name that is not null does not.
    removeWhere([&](const Observer &o) {
        return o.observer == observer && (name.isNull() || o.name == name) && (!sender || o.sender == sender);
    });
}

void NotificationCenter::postNotification(const Notification &notification)
{
    // A snapshot, so that observers may come and go during delivery; the
    // copy keeps the notification (and its sender) alive for all of them.
    const Notification n = notification;
    std::vector<std::shared_ptr<Observer>> targets;
    for (const auto &o : m_observers) {
        if ((o->name.isNull() || o->name == n.name) && (!o->sender || o->sender == n.sender))
            targets.push_back(o);
    }
    for (const auto &o : targets) {
        // Checked right before each call, since an earlier callback in this loop may have removed
        // this one.
        if (!o->removed)
            o->callback(n);
    }
}

void NotificationCenter::postNotificationName(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    postNotification(Notification(name, sender, userInfo));
}

void NotificationCenter::postNotificationName(const QString &name, const RefCounted *sender,
                                              const QVariantMap &userInfo)
{
    postNotification(Notification(name, sender, userInfo));
}

void NotificationCenter::postNotificationName(const QString &name, std::nullptr_t, const QVariantMap &userInfo)
{
    postNotification(Notification(name, nullptr, userInfo));
}

} // namespace platform
