/*
 * Carries one script command from the command line to the running application over D-Bus and turns
 * the answer into an exit status and a text. run() checks the arguments, call() makes the blocking
 * request, and the status decides whether the text goes to out or err. The failure branches of
 * call() go from the most specific to the most general, so their order matters.
 */
#include "AppleScript/CVScriptClient.h"

#include "AppleScript/CVScriptService.h"
#include "Application/CVApplicationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

CVScriptClient::Outcome CVScriptClient::call(const QString &command, const QString &target, const QString &arguments,
                                             QDBusConnection connection, int timeoutMs)
{
    // Tested first, since the owner lookup below goes through the connection's bus interface.
    if (!connection.isConnected())
        return {2, QStringLiteral("No session bus.")};
    QDBusMessage message = QDBusMessage::createMethodCall(CVApplicationService::serviceName, CVScriptService::objectPath,
                                                          CVScriptService::interfaceName, QStringLiteral("Evaluate"));
    message << command << target << arguments;
    // The owner's unique name is never given to another connection, so after
    // a call without answer its absence says that this Corvel ended.
    const QString owner = connection.interface()->serviceOwner(CVApplicationService::serviceName);
    const QDBusMessage reply = connection.call(message, QDBus::Block, timeoutMs);
    // A reply without arguments holds no result and falls through to the last return.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return {0, reply.arguments().first().toString()};
    // The service's own error name marks a command that failed, status 1; any other error gives
    // status 2.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == CVScriptService::errorName)
        return {1, reply.errorMessage()};
    const QString error = reply.errorName();
    // The bus also answers NoReply, at once, for a Corvel that ended mid-command.
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") && !owner.isEmpty()
        && !connection.interface()->isServiceRegistered(owner))
        return {2, QStringLiteral("Corvel ended before answering.")};
    // NoReply comes here too when the owner is still registered or was unknown before the call. A
    // timeoutMs of 60000 reads as 60 seconds, 1500 as 1.5.
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || error == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return {2, QStringLiteral("Corvel did not answer within %1 seconds; it may be waiting for a dialog to close.")
                       .arg(QString::number(timeoutMs / 1000.0))};
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {2, QStringLiteral("Corvel is not running (%1).").arg(reply.errorMessage())};
    return {2, QStringLiteral("Corvel could not be reached (%1).").arg(reply.errorMessage())};
}

QString CVScriptClient::usage()
{
    return QStringLiteral("usage: corvel-script COMMAND [TARGET] [ARGUMENTS-JSON]\n"
                          "  e.g. corvel-script get 'orderedDocuments[1]/children[1]/scriptTopic'\n"
                          "       corvel-script make '' '{\"new\": \"row\", \"at\": {\"location\": \"end\", "
                          "\"of\": \"orderedDocuments[1]/children\"}}'\n"
                          "       corvel-script set 'orderedDocuments[1]/rows[1]/topic/words[2]' '{\"value\": \"new\"}'\n");
}

int CVScriptClient::run(const QStringList &arguments, FILE *out, FILE *err)
{
    // A leading dash is refused, so a mistyped option is not sent as a command name.
    if (arguments.isEmpty() || arguments.size() > 3 || arguments.first().startsWith(u'-')) {
        std::fputs(qPrintable(usage()), err);
        return 2;
    }
    // value() gives an empty string for a target or arguments left out.
    const Outcome outcome = call(arguments.value(0), arguments.value(1), arguments.value(2));
    std::fprintf(outcome.status == 0 ? out : err, "%s\n", outcome.output.toUtf8().constData());
    return outcome.status;
}
