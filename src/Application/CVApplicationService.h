#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

class QDBusMessage;

// One Corvel per user session: the first process owns the well-known name and
// serves org.freedesktop.Application; a later one hands its files over and exits.
class CVApplicationService : public QObject {
    Q_OBJECT
public:
    static const QString serviceName;   // "com.varngroup.Corvel"
    static const QString objectPath;    // "/com/varngroup/Corvel"
    static const QString interfaceName; // "org.freedesktop.Application"

    enum class Claim { Primary, Taken, NoBus };

    explicit CVApplicationService(QObject *parent = nullptr);
    ~CVApplicationService() override;

    // Absolute paths of files to open; the handler runs on the main thread.
    void setOpenHandler(std::function<void(const QStringList &paths)> handler);
    // The same, answering why each file that did not open failed: the caller
    // hears of them at once (it must not wait on an alert in this process).
    // Once the handler shows a modal window, the caller has been answered
    // "handed over": what the handler reports after that is its windows' own.
    void setOpenHandlerReportingFailures(std::function<QStringList(const QStringList &paths)> handler);
    void setActivateHandler(std::function<void()> handler);
    enum class ActionOutcome { Performed, Unknown, NotAvailable };
    void setActionHandler(std::function<ActionOutcome(const QString &action)> handler);
    // The error an action the menus would not enable now is refused with.
    static const QString actionNotAvailableError; // "com.varngroup.Corvel.Error.ActionNotAvailable"
    // The error of files the running Corvel could not open.
    static const QString openFailedError; // "com.varngroup.Corvel.Error.OpenFailed"

    // Registers the object, then asks for the name (never queued, never replaced).
    Claim claim(QDBusConnection connection = QDBusConnection::sessionBus());

    // Sends Open (or Activate with no files) to the process that owns the name.
    static bool forwardToRunningInstance(const QStringList &files, QString *error = nullptr,
                                         QDBusConnection connection = QDBusConnection::sessionBus());

    // file: URIs of absolute local paths only; anything else is refused.
    static bool pathsFromUris(const QStringList &uris, QStringList *paths, QString *badUri);

    // Called by the adaptor.
    void activate();
    void open(const QStringList &uris, const QDBusMessage &message);
    void activateAction(const QString &action, const QDBusMessage &message);

private:
    std::function<QStringList(const QStringList &)> m_openHandler;
    std::function<void()> m_activateHandler;
    std::function<ActionOutcome(const QString &)> m_actionHandler;
    QDBusConnection m_connection;
    bool m_registered = false;
};
