#pragma once

#include "Application/CVClippingsService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>

// The one method other programs may call on the clippings service.
class CVClippingsServiceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.varngroup.Corvel.ServiceProvider")
public:
    explicit CVClippingsServiceAdaptor(CVClippingsService *service);

public Q_SLOTS:
    void InvokeService(const QMap<QString, QByteArray> &data, const QString &userData, const QDBusMessage &message);

private:
    CVClippingsService *m_service;
};
