#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace platform {

namespace {

QString pathOf(QAccessible::Id id)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(id);
}

// A signal of the bridge's event interface at the element's path: the path by
// the element's id, the application at the root, as the bridge sends its own.
void sendEvent(QAccessibleInterface *element, const QString &member, const QString &kind, int detail,
               const QVariant &data)
{
    if (!element || !element->isValid() || !QAccessible::isActive())
        return;
    // The bridge's connection to the accessibility bus, as Qt names it.
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(pathOf(QAccessible::uniqueId(element)),
                                                     QStringLiteral("org.a11y.atspi.Event.Object"), member);
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << kind << detail << 0 << QVariant::fromValue(QDBusVariant(data)) << QVariant::fromValue(application);
    bus.send(signal);
}

// A children-changed signal naming the child by its reference, (bus name, path).
void sendChildrenChanged(QAccessibleInterface *parent, const QString &kind, int index, QAccessible::Id child)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!child || !bus.isConnected())
        return;
    QDBusArgument reference;
    reference.beginStructure();
    reference << bus.baseService() << QDBusObjectPath(pathOf(child));
    reference.endStructure();
    sendEvent(parent, QStringLiteral("ChildrenChanged"), kind, index, QVariant::fromValue(reference));
}

} // namespace

void announceStateChange(QAccessibleInterface *element, const QString &state, bool on)
{
    sendEvent(element, QStringLiteral("StateChanged"), state, int(on), 0);
}

void announceNameChange(QAccessibleInterface *element, const QString &name)
{
    sendEvent(element, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0, name);
}

void announceValueChange(QAccessibleInterface *element, double value)
{
    sendEvent(element, QStringLiteral("PropertyChange"), QStringLiteral("accessible-value"), 0, value);
}

void announceDescriptionChange(QAccessibleInterface *element, const QString &description)
{
    sendEvent(element, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, description);
}

void announceMessage(QAccessibleInterface *element, const QString &message)
{
    sendEvent(element, QStringLiteral("Announcement"), QString(), 0, message);
}

void announceChildAdded(QAccessibleInterface *parent, QAccessibleInterface *child)
{
    if (parent && child && child->isValid())
        sendChildrenChanged(parent, QStringLiteral("add"), parent->indexOfChild(child), QAccessible::uniqueId(child));
}

void announceChildRemoved(QAccessibleInterface *parent, QAccessibleId child, int index)
{
    sendChildrenChanged(parent, QStringLiteral("remove"), index, child);
}

} // namespace platform
