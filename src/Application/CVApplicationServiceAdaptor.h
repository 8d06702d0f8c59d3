/*
 * Declares the Qt D-Bus adaptor whose slots relay incoming calls to the service it is attached to.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class CVApplicationService;

// The org.freedesktop.Application interface as the desktop and a second
// `corvel FILE...` call it.
class CVApplicationServiceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit CVApplicationServiceAdaptor(CVApplicationService *service);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    // Qt fills in the trailing QDBusMessage itself: it is no part of the D-Bus signature, and
    // gives the service the call to answer.
    void Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

private:
    CVApplicationService *m_service;
};
