/*
 * Passes each D-Bus call on to CVApplicationService, leaving out the platform data and an action's
 * parameters, which nothing here reads.
 */
#include "Application/CVApplicationServiceAdaptor.h"

#include "Application/CVApplicationService.h"

// Being a child of the service is what lets Qt find the adaptor when that object is exported.
CVApplicationServiceAdaptor::CVApplicationServiceAdaptor(CVApplicationService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

void CVApplicationServiceAdaptor::Activate(const QVariantMap &)
{
    m_service->activate();
}

void CVApplicationServiceAdaptor::Open(const QStringList &uris, const QVariantMap &, const QDBusMessage &message)
{
    m_service->open(uris, message);
}

void CVApplicationServiceAdaptor::ActivateAction(const QString &actionName, const QVariantList &, const QVariantMap &,
                                                 const QDBusMessage &message)
{
    m_service->activateAction(actionName, message);
}
