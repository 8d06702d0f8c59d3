#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace platform {

void announceStateChange(QAccessibleInterface *element, const QString &state, bool on)
{
    if (!element || !element->isValid() || !QAccessible::isActive())
        return;
    // The bridge's connection to the accessibility bus, as Qt names it.
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    // The bridge's paths: elements by their id, the application at the root.
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(element));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("StateChanged"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << state << int(on) << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariant::fromValue(application);
    bus.send(signal);
}

} // namespace platform
