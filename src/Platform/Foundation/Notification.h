#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariantMap>

#include <type_traits>

namespace platform {

// A posted notice: a name, the object it is about (compared by identity) and
// details. A counted sender is retained while the notification lives, so an
// observer may use it even when the poster lets go of it meanwhile.
struct Notification {
    QString name;
    const void *sender = nullptr;
    QVariantMap userInfo;
    Ref<RefCounted> retainedSender;

    Notification() = default;
    Notification(QString n, const void *s, QVariantMap info = {})
        : name(std::move(n)), sender(s), userInfo(std::move(info))
    {
    }
    // The identity of a counted sender is its most-derived address, the same
    // address an observer gets when it passes the object's own pointer.
    Notification(QString n, const RefCounted *s, QVariantMap info = {})
        : name(std::move(n)), sender(s ? dynamic_cast<const void *>(s) : nullptr), userInfo(std::move(info)),
          retainedSender(const_cast<RefCounted *>(s))
    {
    }
    Notification(QString n, std::nullptr_t, QVariantMap info = {})
        : name(std::move(n)), userInfo(std::move(info))
    {
    }

    template <class T>
    T *senderAs() const
    {
        if constexpr (std::is_base_of_v<RefCounted, T>) {
            if (retainedSender)
                return dynamic_cast<T *>(retainedSender.get());
        }
        return static_cast<T *>(const_cast<void *>(sender));
    }
};

} // namespace platform
