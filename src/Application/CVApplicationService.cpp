/*
 * Claims the program's D-Bus name, passes a later launch's files to the instance that holds it,
 * and answers the calls that arrive there. A process whose claim returns Taken can use
 * forwardToRunningInstance, which sends Activate or Open. In the holder, activate, open and
 * activateAction pass the work to the handlers and send any explicit reply over m_connection,
 * which claim sets. Handlers belong in place before claim, because calls can arrive once the name
 * is held.
 */
#include "Application/CVApplicationService.h"

#include "Application/CVApplicationServiceAdaptor.h"
#include "Platform/Foundation/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <utility>

namespace {

// Once an open asks the user anything, its outcome is the window's: the
// caller hears "handed over" before the question is on the screen.
class AnswerBeforeAsking : public QObject {
public:
    explicit AnswerBeforeAsking(std::function<void()> answer) : m_answer(std::move(answer))
    {
        // A filter on the application object sees the events of the main thread's other objects,
        // so no window has to be known beforehand.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~AnswerBeforeAsking() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every alert, panel and dialog shows as a modal window (sheets too).
        if (event->type() == QEvent::Show && m_answer) {
            const auto *window = qobject_cast<QWindow *>(watched);
            // exchange empties m_answer before the call, so a second modal window, even one shown
            // during the call, cannot answer again.
            if (window && window->modality() != Qt::NonModal)
                std::exchange(m_answer, nullptr)();
        }
        // The event is only watched; returning true would stop the window from being shown.
        return false;
    }

private:
    std::function<void()> m_answer;
};

} // namespace

const QString CVApplicationService::serviceName = QStringLiteral("com.varngroup.Corvel");
const QString CVApplicationService::objectPath = QStringLiteral("/com/varngroup/Corvel");
const QString CVApplicationService::interfaceName = QStringLiteral("org.freedesktop.Application");

CVApplicationService::CVApplicationService(QObject *parent)
    : QObject(parent), m_connection(QStringLiteral("corvel-no-bus"))
{
    // The adaptor is a child of this object, which is how ExportAdaptors finds it in claim and how
    // it gets deleted.
    new CVApplicationServiceAdaptor(this);
}

CVApplicationService::~CVApplicationService()
{
    // Without a successful claim m_connection is only the unconnected placeholder, and there is
    // nothing to take down.
    if (m_registered) {
        m_connection.unregisterObject(objectPath);
        m_connection.unregisterService(serviceName);
    }
}

const QString CVApplicationService::actionNotAvailableError = QStringLiteral("com.varngroup.Corvel.Error.ActionNotAvailable");
const QString CVApplicationService::openFailedError = QStringLiteral("com.varngroup.Corvel.Error.OpenFailed");

void CVApplicationService::setOpenHandler(std::function<void(const QStringList &)> handler)
{
    // An empty handler must not be wrapped: the lambda would make m_openHandler look set, and
    // calling it would throw. Cleared, it lets open fall back to activation.
    if (!handler) {
        m_openHandler = nullptr;
        return;
    }
    m_openHandler = [handler = std::move(handler)](const QStringList &paths) {
        handler(paths);
        // This kind of handler reports nothing, so the caller is told that the open succeeded.
        return QStringList();
    };
}

void CVApplicationService::setOpenHandlerReportingFailures(std::function<QStringList(const QStringList &)> handler)
{
    m_openHandler = std::move(handler);
}

void CVApplicationService::setActivateHandler(std::function<void()> handler)
{
    m_activateHandler = std::move(handler);
}

void CVApplicationService::setActionHandler(std::function<ActionOutcome(const QString &)> handler)
{
    m_actionHandler = std::move(handler);
}

CVApplicationService::Claim CVApplicationService::claim(QDBusConnection connection)
{
    if (!connection.isConnected() || !connection.interface())
        return Claim::NoBus;
    // The object goes up before the name, so a caller that sees the name finds it.
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return Claim::Taken;
    // Without queuing, the bus settles the matter at once: this process either owns the name now
    // or does not wait for it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the call to the bus failed, which says nothing about another owner.
    // This and the next exit take the object down again.
    if (!reply.isValid()) {
        connection.unregisterObject(objectPath);
        return Claim::NoBus;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        connection.unregisterObject(objectPath);
        return Claim::Taken;
    }
    // Stored only on full success, so the destructor never unregisters what another instance owns.
    m_connection = connection;
    m_registered = true;
    return Claim::Primary;
}

// Returns true once the running instance has answered without an error. error may be null.
bool CVApplicationService::forwardToRunningInstance(const QStringList &files, QString *error,
                                                    QDBusConnection connection)
{
    QDBusMessage call;
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        uris.reserve(files.size());
        for (const QString &file : files)
            uris << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
        call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    // The running Corvel answers before any question it asks; the limit is for one that hangs.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 120000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // An open failure already carries text meant for the user; other errors get their D-Bus
        // name in front.
        if (error)
            *error = reply.errorName() == openFailedError ? reply.errorMessage()
                                                          : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return false;
    }
    return true;
}

// All or nothing: one refused URI fails the whole list, and *paths is written only when every
// entry passes. An empty list succeeds with no paths.
bool CVApplicationService::pathsFromUris(const QStringList &uris, QStringList *paths, QString *badUri)
{
    QStringList result;
    for (const QString &text : uris) {
        const QUrl url(text, QUrl::StrictMode);
        // Decoding turns "%20" back into a space, so the result is a plain file name.
        const QString path = url.path(QUrl::FullyDecoded);
        // Nothing is ever fetched: only local files named by absolute paths open.
        const bool ok = url.isValid() && url.scheme() == QLatin1String("file")
                        && (url.host().isEmpty() || url.host() == QLatin1String("localhost"))
                        && path.startsWith(u'/');
        if (!ok) {
            if (badUri)
                *badUri = text;
            return false;
        }
        // cleanPath removes "." and ".." steps: /tmp/a/../b becomes /tmp/b.
        result << QDir::cleanPath(path);
    }
    if (paths)
        *paths = result;
    return true;
}

void CVApplicationService::activate()
{
    if (m_activateHandler)
        m_activateHandler();
}

void CVApplicationService::open(const QStringList &uris, const QDBusMessage &message)
{
    QStringList paths;
    QString bad;
    if (!pathsFromUris(uris, &paths, &bad)) {
        platform::log(QStringLiteral("Refused to open \"%1\": only local files can be opened").arg(bad));
        // Marking the reply as delayed stops Qt from sending its automatic one, so the error is
        // the only answer the caller gets.
        message.setDelayedReply(true);
        m_connection.send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("Only file: URIs of absolute paths can be opened: %1").arg(bad)));
        return;
    }
    // Nothing can open files, so the request only activates the program, and Qt's automatic empty
    // reply ends the call.
    if (!m_openHandler) {
        if (m_activateHandler)
            m_activateHandler();
        return;
    }
    message.setDelayedReply(true);
    bool answered = false;
    QStringList failures;
    {
        // The inner block removes the event filter as soon as the handler returns. The lambda uses
        // answered and message by reference, and both outlive it.
        const AnswerBeforeAsking handOver([&] {
            answered = true;
            m_connection.send(message.createReply());
        });
        failures = m_openHandler(paths);
    }
    // A call gets one reply. If a modal window appeared, success was already sent, and later
    // failures are not reported over the bus.
    if (answered)
        return;
    // All failures travel in a single error, one per line.
    m_connection.send(failures.isEmpty() ? message.createReply()
                                         : message.createErrorReply(openFailedError, failures.join(u'\n')));
}

void CVApplicationService::activateAction(const QString &action, const QDBusMessage &message)
{
    // With no handler set, each action counts as unknown.
    const ActionOutcome outcome = m_actionHandler ? m_actionHandler(action) : ActionOutcome::Unknown;
    // Qt's automatic empty reply tells the caller that the action was done.
    if (outcome == ActionOutcome::Performed)
        return;
    message.setDelayedReply(true);
    // An action that exists but cannot run now has its own error name, so a caller can tell it
    // from a name that is not known.
    if (outcome == ActionOutcome::NotAvailable)
        m_connection.send(message.createErrorReply(
            actionNotAvailableError, QStringLiteral("The action %1 is not available now").arg(action)));
    else
        m_connection.send(
            message.createErrorReply(QDBusError::NotSupported, QStringLiteral("Unknown action: %1").arg(action)));
}
