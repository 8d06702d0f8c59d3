#pragma once

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace ext {

// The font-set notification, which every text storage and layout manager
// watches: delivered to them directly rather than through the centre's table.
extern const QString FontSetChangedNotification; // "NSFontSetChangedNotification"

// An object told directly when the font set changes. It is not retained by
// the set it is in, and leaves it when destroyed: a forgotten removal never
// leads to a call on a dead object.
class AntialiasThresholdObserver {
public:
    virtual void _antialiasThresholdChanged(const platform::Notification &notification) = 0;

protected:
    AntialiasThresholdObserver() = default;
    AntialiasThresholdObserver(const AntialiasThresholdObserver &) = delete;
    AntialiasThresholdObserver &operator=(const AntialiasThresholdObserver &) = delete;
    virtual ~AntialiasThresholdObserver();
};

// The process's way round the default notification centre for the font-set
// notification. Installed once at start (performPosing) unless the
// environment variable CV_NO_NOTIFICATION_CENTER_HACK is present; with
// CV_NO_NOTIFICATION_CENTER_HACK_DEBUG present it logs what it does.
// Without it, every call goes to the default centre unchanged.
class NotificationCenterFixes {
public:
    static void performPosing();
    static bool isPosed();
    // Back to the state before posing (tests).
    static void resetForTesting();

    // Told first of every font-set change (the style kit's font descriptors).
    static void setFontSetWillChangeHook(std::function<void(const platform::Notification &)> hook);

    // Registrations that can never fire (the thread-state notifications,
    // which this platform never posts) are dropped: answers 0. A text
    // storage's or layout manager's subscription (by class name) is logged
    // and from then on their removals reach the centre. Others pass through.
    static platform::NotificationCenter::Token addObserver(const void *observer, const char *className,
                                                           const QString &name, const void *sender,
                                                           platform::NotificationCenter::Callback callback);
    static void addAntialiasThresholdObserver(AntialiasThresholdObserver *observer);
    static void removeAntialiasThresholdObserver(AntialiasThresholdObserver *observer);
    // Leaves the set (the name matching the font-set notification or null) and
    // the centre, unless the class is a text storage or layout manager that
    // never subscribed to anything else: then the centre holds nothing for it.
    static void removeObserver(const void *observer, const char *className);
    static void removeObserverNameObject(const void *observer, const char *className, const QString &name,
                                         const void *sender);

    // The font-set notification goes to the hook, then to each observer of
    // the set still in it when its turn comes; anything else to the centre.
    static void postNotification(const platform::Notification &notification);
    static void postNotificationName(const QString &name, const void *sender, const QVariantMap &userInfo = {});

    static int antialiasThresholdObserverCount();

private:
    NotificationCenterFixes() = delete;
};

} // namespace ext
