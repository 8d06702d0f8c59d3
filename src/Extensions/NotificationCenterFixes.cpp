/*
 * Takes the font-set notification past the default notification centre and hands it straight to a
 * set of observers, while other notifications still go through the centre. One process-wide State
 * holds the switch, the set, the hook and two flags that the functions share. performPosing turns
 * the switch on and should run before observers register: one added earlier sits in the centre,
 * which font-set posts no longer reach. Observers are held as bare pointers, and their base
 * destructor takes them out again.
 */
#include "Extensions/NotificationCenterFixes.h"

#include "Platform/Foundation/Log.h"

#include <QSet>

#include <cstring>
#include <vector>

namespace ext {

const QString FontSetChangedNotification = QStringLiteral("NSFontSetChangedNotification");

namespace {

const QString WillBecomeMultiThreaded = QStringLiteral("NSWillBecomeMultiThreadedNotification");
const QString DidBecomeSingleThreaded = QStringLiteral("NSDidBecomeSingleThreadedNotification");

struct State {
    // Decides for each call whether the set or the centre is used.
    bool posed = false;
    bool debug = false;
    // This flag and the next are kept per class, not per object. Once set, they stay set until
    // resetForTesting.
    bool layoutManagerSubscribed = false;
    bool textStorageSubscribed = false;
    QSet<AntialiasThresholdObserver *> observers; // not retained
    // May be empty; deliver checks before calling it.
    std::function<void(const platform::Notification &)> fontSetWillChange;
};

State &state()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static State &s = *new State;
    return s;
}

platform::NotificationCenter &center()
{
    return platform::NotificationCenter::defaultCenter();
}

QString pointerText(const void *p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

// Compares the text and not the pointers; a null class name matches nothing.
bool isClass(const char *className, const char *name)
{
    return className && std::strcmp(className, name) == 0;
}

void debugLog(const QString &text)
{
    if (state().debug)
        platform::log(text);
}

void deliver(const platform::Notification &notification)
{
    State &s = state();
    // The hook runs before the first observer, so what it updates is already in place when they
    // are told.
    if (s.fontSetWillChange)
        s.fontSetWillChange(notification);
    debugLog(QStringLiteral("Posting to %1 observers: %2").arg(QString::number(s.observers.size()), notification.name));
    // Observers may remove themselves or others while being told.
    const std::vector<AntialiasThresholdObserver *> snapshot(s.observers.cbegin(), s.observers.cend());
    const QString total = QString::number(snapshot.size());
    int index = 0;
    // QSet keeps no order, so observers must not count on being told in the order they registered.
    // One added during delivery is not in the snapshot and waits for the next post.
    for (AntialiasThresholdObserver *observer : snapshot) {
        const QString number = QString::number(++index);
        // An observer that has left the set may already be destroyed, so its pointer is not
        // followed. If the first of three removes the last, two are told.
        if (!s.observers.contains(observer)) {
            debugLog(QStringLiteral("-- POST observer %1/%2 %3 was removed; not posting to it")
                         .arg(number, total, pointerText(observer)));
            continue;
        }
        debugLog(QStringLiteral(">> POST observer %1/%2 : %3").arg(number, total, pointerText(observer)));
        observer->_antialiasThresholdChanged(notification);
        debugLog(QStringLiteral("<< POST observer:%1").arg(pointerText(observer)));
    }
}

} // namespace

AntialiasThresholdObserver::~AntialiasThresholdObserver()
{
    // The derived object is already gone at this point, so the removal may use the pointer only as
    // a key and must not call through it.
    NotificationCenterFixes::removeAntialiasThresholdObserver(this);
}

void NotificationCenterFixes::performPosing()
{
    State &s = state();
    // Only the variable's presence counts, so even an empty value turns posing off. A second call
    // changes nothing.
    if (s.posed || qEnvironmentVariableIsSet("CV_NO_NOTIFICATION_CENTER_HACK"))
        return;
    s.debug = qEnvironmentVariableIsSet("CV_NO_NOTIFICATION_CENTER_HACK_DEBUG");
    s.posed = true;
}

bool NotificationCenterFixes::isPosed()
{
    return state().posed;
}

void NotificationCenterFixes::resetForTesting()
{
    State &s = state();
    // as_const keeps the loop from detaching the shared set.
    for (AntialiasThresholdObserver *observer : std::as_const(s.observers))
        center().removeObserver(observer);
    // Drops the hook, the flags and the set together, so a test must install its hook again.
    s = State();
}

void NotificationCenterFixes::setFontSetWillChangeHook(std::function<void(const platform::Notification &)> hook)
{
    // Replaces any earlier hook; an empty function removes it.
    state().fontSetWillChange = std::move(hook);
}

platform::NotificationCenter::Token NotificationCenterFixes::addObserver(const void *observer, const char *className,
                                                                        const QString &name, const void *sender,
                                                                        platform::NotificationCenter::Callback callback)
{
    State &s = state();
    if (s.posed) {
        if (name == WillBecomeMultiThreaded || name == DidBecomeSingleThreaded)
            return 0; // never posted here: the registration could never fire
        const bool textStorage = isClass(className, "CVTextStorage");
        // The flag set here makes later removals for this class reach the centre; without it this
        // registration would stay behind. The log line is written even when debugging is off.
        if (textStorage || isClass(className, "CVLayoutManager")) {
            platform::log(QStringLiteral("%1: %2 %3 unexpectedly subscribed for notification name:%4 object:%5")
                              .arg(QStringLiteral("handleAdd"), QLatin1String(className), pointerText(observer), name,
                                   pointerText(sender)));
            (textStorage ? s.textStorageSubscribed : s.layoutManagerSubscribed) = true;
        } else {
            debugLog(QStringLiteral("MISSED ADD <%1:%2> name:%3 object:<%4>")
                         .arg(QLatin1String(className ? className : "NULL"), pointerText(observer), name,
                              pointerText(sender)));
        }
    }
    // Every registration not dropped above ends up here, logged or not, posed or not.
    return center().addObserver(observer, name, sender, std::move(callback));
}

void NotificationCenterFixes::addAntialiasThresholdObserver(AntialiasThresholdObserver *observer)
{
    State &s = state();
    if (!observer)
        return;
    if (!s.posed) {
        // The callback holds the bare pointer, so it must be gone from the centre before the
        // observer dies; the base destructor sees to that.
        center().addObserver(observer, FontSetChangedNotification, nullptr,
                             [observer](const platform::Notification &n) { observer->_antialiasThresholdChanged(n); });
        return;
    }
    // Adding the same observer twice leaves one entry, so it is told once for each post.
    s.observers.insert(observer);
    debugLog(QStringLiteral("[%1] ADD observer:<%2> selector:_antialiasThresholdChanged: object:0x0")
                 .arg(QString::number(s.observers.size()), pointerText(observer)));
}

void NotificationCenterFixes::removeAntialiasThresholdObserver(AntialiasThresholdObserver *observer)
{
    State &s = state();
    if (s.observers.remove(observer))
        debugLog(QStringLiteral("[%1] DEL observer:%2").arg(QString::number(s.observers.size()), pointerText(observer)));
    // While posed, the registration was made in the set alone, so the centre is left out.
    if (!s.posed)
        center().removeObserver(observer, FontSetChangedNotification, nullptr);
}

void NotificationCenterFixes::removeObserver(const void *observer, const char *className)
{
    State &s = state();
    if (s.posed) {
        // The pointer serves only as a key. It must be the address of the
        // AntialiasThresholdObserver part, as that is what was inserted; the address of another
        // base would not match.
        s.observers.remove(static_cast<AntialiasThresholdObserver *>(const_cast<void *>(observer)));
        // Once one text storage has subscribed elsewhere, the removals of all text storages go on
        // to the centre, and likewise for layout managers.
        if ((!s.layoutManagerSubscribed && isClass(className, "CVLayoutManager"))
            || (!s.textStorageSubscribed && isClass(className, "CVTextStorage")))
            return;
        debugLog(QStringLiteral("MISSED REMOVE %1").arg(pointerText(observer)));
    }
    center().removeObserver(observer);
}

void NotificationCenterFixes::removeObserverNameObject(const void *observer, const char *className,
                                                       const QString &name, const void *sender)
{
    State &s = state();
    if (s.posed) {
        // A null name stands for every name. Removal for some other name must leave the font-set
        // entry alone, and an empty but non-null name counts as another name. The sender plays no
        // part for the set.
        if (name.isNull() || name == FontSetChangedNotification) {
            if (s.observers.remove(static_cast<AntialiasThresholdObserver *>(const_cast<void *>(observer))))
                debugLog(QStringLiteral("[%1] DEL observer:%2")
                             .arg(QString::number(s.observers.size()), pointerText(observer)));
        }
        if ((!s.layoutManagerSubscribed && isClass(className, "CVLayoutManager"))
            || (!s.textStorageSubscribed && isClass(className, "CVTextStorage")))
            return;
        debugLog(QStringLiteral("MISSED REMOVE %1 name:%2 object:%3").arg(pointerText(observer), name, pointerText(sender)));
    }
    center().removeObserver(observer, name, sender);
}

void NotificationCenterFixes::postNotification(const platform::Notification &notification)
{
    // Before posing, the centre delivers this notification as well, because
    // addAntialiasThresholdObserver registered there; the hook is then not called.
    if (state().posed && notification.name == FontSetChangedNotification)
        deliver(notification);
    else
        center().postNotification(notification);
}

void NotificationCenterFixes::postNotificationName(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    platform::Notification notification;
    notification.name = name;
    notification.sender = sender;
    notification.userInfo = userInfo;
    // Goes through postNotification, so a post by name gets the same routing.
    postNotification(notification);
}

int NotificationCenterFixes::antialiasThresholdObserverCount()
{
    // Counts the set only, so it is 0 until posing: earlier observers are held by the centre.
    return int(state().observers.size());
}

} // namespace ext
