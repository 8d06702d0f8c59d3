/*
 * Declares the adaptor whose slot QtDBus exposes as the bus method of the scripting interface.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QString>

class CVScriptService;

// The com.varngroup.Corvel.Script interface.
class CVScriptServiceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.varngroup.Corvel.Script")
public:
    explicit CVScriptServiceAdaptor(CVScriptService *service);

public Q_SLOTS:
    QString Evaluate(const QString &command, const QString &target, const QString &arguments, const QDBusMessage &message);

private:
    // Not owned: the service is the parent and deletes this adaptor.
    CVScriptService *m_service;
};
