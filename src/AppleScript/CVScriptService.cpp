/*
 * Runs one script request at a time and turns its outcome into a Reply, either JSON or an error
 * number with text. A bus request enters at evaluateForMessage, passes through evaluate, which
 * does the logging, and reaches evaluateUnlogged, which checks, parses, executes and encodes. The
 * depth counter and the log level are static, so several service objects would share them. For the
 * length of a request, substitute drivers answer alerts and panels, and a guard object puts the
 * former ones back.
 */
#include "AppleScript/CVScriptService.h"

#include "Application/CVDocument.h"

#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptServiceAdaptor.h"
#include "AppleScript/CVScriptSpecifier.h"
#include "AppleScript/CVScriptSuite.h"
#include "AppleScript/CVScriptValueCoding.h"
#include "Interface/Printing/CVPrintProgressPanel.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/UserPresence.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDBusMessage>

const QString CVScriptService::objectPath = QStringLiteral("/com/varngroup/Corvel/Script");
const QString CVScriptService::interfaceName = QStringLiteral("com.varngroup.Corvel.Script");
const QString CVScriptService::errorName = QStringLiteral("com.varngroup.Corvel.Script.Error");

namespace {

// Above 0, every request and its outcome go to the log; 2 adds the result.
int &storedDebugLogLevel()
{
    static int level = 0;
    return level;
}

} // namespace

// QDBusConnection has no default constructor, so the member starts on a connection name that
// nothing here connects; registerOn replaces it.
CVScriptService::CVScriptService(QObject *parent) : QObject(parent), m_connection(QStringLiteral("corvel-no-bus"))
{
    // Read once, as the Diagnostics command that flips it says.
    storedDebugLogLevel() = int(platform::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("NSScriptingDebugLogLevel")));
    CVScriptSuite::install();
    // Owned by this object as its QObject child, which is also how ExportAdaptors finds it in
    // registerOn.
    new CVScriptServiceAdaptor(this);
}

CVScriptService::~CVScriptService()
{
    // Without a successful registerOn the member is still the placeholder connection and there is
    // nothing to take back.
    if (m_registered)
        m_connection.unregisterObject(objectPath);
}

bool CVScriptService::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected() || !connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // Stored after both checks have passed, so a failed call leaves the earlier connection and
    // flag as they were.
    m_connection = connection;
    m_registered = true;
    return true;
}

namespace {

// evaluateUnlogged refuses a request when this is above 0, so the value is 0 or 1.
int &evaluationDepth()
{
    static int depth = 0;
    return depth;
}

// While a script runs, nobody is there to answer a dialog.
class NoUserInteraction {
public:
    NoUserInteraction()
    {
        // setDriver returns the driver it replaces, so passing nullptr fetches the current one;
        // the new driver captures it and asks it first.
        m_alerts = platform::Alert::setDriver(nullptr);
        platform::Alert::setDriver([previous = m_alerts](const platform::Alert &alert) -> std::optional<int> {
            if (previous) {
                if (const std::optional<int> answer = previous(alert))
                    return answer;
            }
            platform::log(QStringLiteral("A script command answered the alert \"%1\" with \"%2\"")
                              .arg(alert.title(), alert.defaultButton()));
            return platform::Alert::DefaultReturn;
        });
        // Remembered so that a user who was already marked absent stays absent after the request.
        m_userWasAbsent = platform::isUserAbsent();
        platform::setUserAbsent(true);
        m_panels = platform::Panel::setDriver(nullptr);
        platform::Panel::setDriver([previous = m_panels](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
            if (previous) {
                if (std::optional<platform::Panel::Answer> answer = previous(panel))
                    return answer;
            }
            return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
        });
    }
    ~NoUserInteraction()
    {
        platform::Alert::setDriver(m_alerts);
        platform::Panel::setDriver(m_panels);
        platform::setUserAbsent(m_userWasAbsent);
    }

private:
    bool m_userWasAbsent = false;
    platform::Alert::Driver m_alerts;
    platform::Panel::Driver m_panels;
};

} // namespace

bool CVScriptService::isEvaluating()
{
    return evaluationDepth() > 0;
}

int CVScriptService::debugLogLevel()
{
    return storedDebugLogLevel();
}

CVScriptService::Reply CVScriptService::evaluate(const QString &command, const QString &target, const QByteArray &arguments)
{
    if (storedDebugLogLevel() <= 0)
        return evaluateUnlogged(command, target, arguments);
    platform::log(QStringLiteral("Script command \"%1\" to \"%2\" with %3")
                      .arg(command, target.isEmpty() ? QStringLiteral("application") : target, QString::fromUtf8(arguments)));
    // The depth counter is back at 0 when this returns, so the outcome is logged with
    // isEvaluating() already false.
    const Reply reply = evaluateUnlogged(command, target, arguments);
    if (!reply.ok)
        platform::log(QStringLiteral("Script command \"%1\" failed: %2: %3").arg(command).arg(reply.errorNumber).arg(reply.errorMessage));
    else if (storedDebugLogLevel() > 1)
        platform::log(QStringLiteral("Script command \"%1\" answered %2").arg(command, QString::fromUtf8(reply.result)));
    else
        platform::log(QStringLiteral("Script command \"%1\" done").arg(command));
    return reply;
}

CVScriptService::Reply CVScriptService::evaluateUnlogged(const QString &command, const QString &target, const QByteArray &arguments)
{
    Reply reply;
    // Records the error in the Reply and returns a copy, so that each refusal is a single return
    // statement.
    auto refuse = [&reply](int number, const QString &message) {
        reply.errorNumber = number;
        reply.errorMessage = message;
        return reply;
    };
    // Both busy checks come before the counter and the guards, so a refused request leaves the
    // state of the running one alone.
    if (evaluationDepth() > 0)
        return refuse(CVScriptErrors::Busy,
                      QStringLiteral("Corvel is busy with another script command. Try again when it has finished."));
    if (CVPrintProgressPanel::isPrinting())
        return refuse(CVScriptErrors::Busy, QStringLiteral("Corvel is busy printing. Try again when it has finished."));
    // Declared before the guards below and therefore destroyed after them: the count drops to 0
    // once the drivers and the user's presence are restored. The destructor also runs on early
    // returns and exceptions, so the service cannot stay busy by accident.
    struct Depth {
        Depth() { ++evaluationDepth(); }
        ~Depth() { --evaluationDepth(); }
    } depth;
    const NoUserInteraction noUserInteraction;
    const platform::Workspace::ProgramsRefused noPrograms;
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
    // take() removes "direct" from the map, so the command does not also receive it as a named
    // argument.
    QVariant direct = decoded->take(QStringLiteral("direct"));
    // With the target document[1] and no "direct", the direct parameter is the specifier
    // document[1] itself; for the application it stays invalid.
    if (!direct.isValid() && !specifier->isApplication())
        direct = specifier->toVariant();
    scriptCommand->setDirectParameter(direct);
    scriptCommand->setArguments(*decoded);
    try {
        const QVariant result = scriptCommand->executeCommand();
        // A command can fail without throwing by setting an error number; its result is then
        // dropped.
        if (scriptCommand->scriptErrorNumber() != 0)
            return refuse(scriptCommand->scriptErrorNumber(), scriptCommand->scriptErrorString());
        reply.ok = true;
        reply.result = CVScriptValueCoding::encodeResult(result);
    } catch (const platform::Exception &e) {
        // Platform exceptions are mapped to a number and text of their own. Other standard
        // exceptions become GenericError and are logged whatever the log level.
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
    // A script sees whole outlines only.
    CVDocument::readRowsStillToReadOfAllDocuments();
    // The reading above happens outside evaluate, so it comes before the busy checks, and a direct
    // caller of evaluate does not get it.
    const Reply reply = evaluate(command, target, arguments.toUtf8());
    if (reply.ok)
        return QString::fromUtf8(reply.result);
    // Stops QtDBus from sending the return value as the reply, so the error sent below is the one
    // answer the caller gets and the empty string is ignored.
    message.setDelayedReply(true);
    m_connection.send(message.createErrorReply(
        errorName, QStringLiteral("%1: %2").arg(QString::number(reply.errorNumber), reply.errorMessage)));
    return QString();
}
