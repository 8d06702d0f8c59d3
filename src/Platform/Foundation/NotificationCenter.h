#pragma once

#include "Platform/Foundation/Notification.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Synchronous notices on the main thread: observers run inside the poster's
// call. An observer removed while a notification is being delivered is never
// called afterwards; one added meanwhile first hears the next notification.
class NotificationCenter {
public:
    using Token = quint64;
    using Callback = std::function<void(const Notification &)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    static NotificationCenter &defaultCenter();

    // A null name or a null sender matches any. `observer` only serves removal.
    Token addObserver(const void *observer, const QString &name, const void *sender, Callback callback);
    void removeObserver(Token token);
    void removeObserver(const void *observer);
    void removeObserver(const void *observer, const QString &name, const void *sender);

    void postNotification(const Notification &notification);
    void postNotificationName(const QString &name, const void *sender, const QVariantMap &userInfo = {});
    void postNotificationName(const QString &name, const RefCounted *sender, const QVariantMap &userInfo = {});
    void postNotificationName(const QString &name, std::nullptr_t, const QVariantMap &userInfo = {});

    int observerCount() const { return int(m_observers.size()); }

private:
    struct Observer;
    template <class Pred>
    void removeWhere(Pred pred);
    std::vector<std::shared_ptr<Observer>> m_observers;
    Token m_nextToken = 1;
};

} // namespace platform
