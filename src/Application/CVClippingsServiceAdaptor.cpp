/*
 * Hands each InvokeService call on to the service, which is also this adaptor's QObject parent and
 * so owns it.
 */
#include "Application/CVClippingsServiceAdaptor.h"

CVClippingsServiceAdaptor::CVClippingsServiceAdaptor(CVClippingsService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

void CVClippingsServiceAdaptor::InvokeService(const QMap<QString, QByteArray> &data, const QString &userData,
                                              const QDBusMessage &message)
{
    m_service->invokeService(data, userData, message);
}
