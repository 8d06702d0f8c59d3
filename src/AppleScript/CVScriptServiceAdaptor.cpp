/*
 * Passes each Evaluate call from the bus on to the service, together with its message, which the
 * service needs to send an error reply.
 */
#include "AppleScript/CVScriptServiceAdaptor.h"

#include "AppleScript/CVScriptService.h"

CVScriptServiceAdaptor::CVScriptServiceAdaptor(CVScriptService *service) : QDBusAbstractAdaptor(service), m_service(service) {}

QString CVScriptServiceAdaptor::Evaluate(const QString &command, const QString &target, const QString &arguments,
                                         const QDBusMessage &message)
{
    return m_service->evaluateForMessage(command, target, arguments, message);
}
