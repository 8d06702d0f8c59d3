#include "AppleScript/CVScriptService.h"

#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptServiceAdaptor.h"
#include "AppleScript/CVScriptSpecifier.h"
#include "AppleScript/CVScriptSuite.h"
#include "AppleScript/CVScriptValueCoding.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <QDBusMessage>

const QString CVScriptService::objectPath = QStringLiteral("/com/varngroup/Corvel/Script");
const QString CVScriptService::interfaceName = QStringLiteral("com.varngroup.Corvel.Script");
const QString CVScriptService::errorName = QStringLiteral("com.varngroup.Corvel.Script.Error");

CVScriptService::CVScriptService(QObject *parent) : QObject(parent), m_connection(QStringLiteral("corvel-no-bus"))
{
    CVScriptSuite::install();
    new CVScriptServiceAdaptor(this);
}

CVScriptService::~CVScriptService()
{
    if (m_registered)
        m_connection.unregisterObject(objectPath);
}

bool CVScriptService::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected() || !connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    m_connection = connection;
    m_registered = true;
    return true;
}

CVScriptService::Reply CVScriptService::evaluate(const QString &command, const QString &target, const QByteArray &arguments)
{
    Reply reply;
    auto refuse = [&reply](int number, const QString &message) {
        reply.errorNumber = number;
        reply.errorMessage = message;
        return reply;
    };
    if (command.isEmpty())
        return refuse(CVScriptErrors::NotUnderstood, QStringLiteral("No command given."));
    QString error;
    const std::optional<CVScriptSpecifier> specifier = CVScriptSpecifier::parse(target, &error);
    if (!specifier)
        return refuse(CVScriptErrors::NoSuchObject, error);
    std::optional<QVariantMap> decoded = CVScriptValueCoding::decodeArguments(arguments, &error);
    if (!decoded)
        return refuse(CVScriptErrors::WrongType, error);
    std::unique_ptr<CVScriptCommand> scriptCommand = CVScriptCommand::create(command);
    if (!specifier->isApplication())
        scriptCommand->setReceiversSpecifier(*specifier);
    QVariant direct = decoded->take(QStringLiteral("direct"));
    if (!direct.isValid() && !specifier->isApplication())
        direct = specifier->toVariant();
    scriptCommand->setDirectParameter(direct);
    scriptCommand->setArguments(*decoded);
    try {
        const QVariant result = scriptCommand->executeCommand();
        if (scriptCommand->scriptErrorNumber() != 0)
            return refuse(scriptCommand->scriptErrorNumber(), scriptCommand->scriptErrorString());
        reply.ok = true;
        reply.result = CVScriptValueCoding::encodeResult(result);
    } catch (const platform::Exception &e) {
        return refuse(CVScriptErrors::numberForException(e), CVScriptErrors::messageForException(e));
    } catch (const std::exception &e) {
        platform::log(QStringLiteral("Script command %1 failed: %2").arg(command, QString::fromLocal8Bit(e.what())));
        return refuse(CVScriptErrors::GenericError, QString::fromLocal8Bit(e.what()));
    }
    return reply;
}

QString CVScriptService::evaluateForMessage(const QString &command, const QString &target, const QString &arguments,
                                            const QDBusMessage &message)
{
    const Reply reply = evaluate(command, target, arguments.toUtf8());
    if (reply.ok)
        return QString::fromUtf8(reply.result);
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(
        errorName, QStringLiteral("%1: %2").arg(QString::number(reply.errorNumber), reply.errorMessage)));
    return QString();
}
