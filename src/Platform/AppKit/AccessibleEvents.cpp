#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QList>
#include <algorithm>
#include <utility>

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

// The events readers on the bus listen for, as the registry tells them (Qt's
// bridge keeps the same list for its own events): kept from its answer at the
// first question and its signals since.
class ListenedEvents : public QObject {
    Q_OBJECT
public:
    ListenedEvents()
    {
        QDBusConnection bus(QStringLiteral("a11y"));
        const QString service = QStringLiteral("org.a11y.atspi.Registry");
        const QString path = QStringLiteral("/org/a11y/atspi/registry");
        const QString interface = QStringLiteral("org.a11y.atspi.Registry");
        bus.connect(service, path, interface, QStringLiteral("EventListenerRegistered"), this,
                    SLOT(registered(QString, QString)));
        bus.connect(service, path, interface, QStringLiteral("EventListenerDeregistered"), this,
                    SLOT(deregistered(QString, QString)));
        QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetRegisteredEvents"));
        const QDBusMessage answer = bus.call(ask, QDBus::Block, 2000);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            return;
        const QDBusArgument listeners = answer.arguments().first().value<QDBusArgument>();
        listeners.beginArray();
        while (!listeners.atEnd()) {
            QString listener, event;
            listeners.beginStructure();
            listeners >> listener >> event;
            listeners.endStructure();
            registered(listener, event);
        }
        listeners.endArray();
    }

    bool childrenChangesHeard() const { return m_heard; }

private Q_SLOTS:
    void registered(const QString &listener, const QString &event)
    {
        m_events.append({listener, event});
        m_heard = m_heard || takesChildrenChanges(event);
    }
    void deregistered(const QString &listener, const QString &event)
    {
        m_events.removeOne(std::pair(listener, event));
        m_heard = std::any_of(m_events.cbegin(), m_events.cend(),
                              [](const auto &registered) { return takesChildrenChanges(registered.second); });
    }

private:
    // "Object:ChildrenChanged:" as the registry keeps it, "object:children-changed:add" as a reader
    // writes it; all of a kind, or every event, takes it in.
    static bool takesChildrenChanges(const QString &event)
    {
        QString kind = event.toLower();
        kind.remove(QLatin1Char('-'));
        return kind.isEmpty() || kind == QLatin1String("object") || kind == QLatin1String("object:")
               || kind.startsWith(QLatin1String("object:childrenchanged"));
    }

    // (listener's bus name, event) as registered; a reader gone is deregistered by the registry.
    QList<std::pair<QString, QString>> m_events;
    bool m_heard = false;
};

} // namespace

bool childrenChangesHeard()
{
    if (!QAccessible::isActive() || !QDBusConnection(QStringLiteral("a11y")).isConnected())
        return false;
    // Never destroyed: it answers as long as the bus connection lasts.
    static ListenedEvents *const events = new ListenedEvents;
    return events->childrenChangesHeard();
}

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

void announceColumnsReordered(QAccessibleInterface *table)
{
    sendEvent(table, QStringLiteral("ColumnReordered"), QString(), 0, 0);
}

void announceRowsReordered(QAccessibleInterface *table)
{
    sendEvent(table, QStringLiteral("RowReordered"), QString(), 0, 0);
}

} // namespace platform

#include "AccessibleEvents.moc"
