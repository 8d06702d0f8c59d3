#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

// The scripting layer on the user's session bus: one generic call,
// Evaluate(command, target, arguments), that runs one script command on the
// object the target specifier names, with JSON arguments, and answers the
// result as JSON or a D-Bus error "com.varngroup.Corvel.Script.Error" whose
// message is "<number>: <text>". Nothing it runs executes code or programs.
class CVScriptService : public QObject {
    Q_OBJECT
public:
    static const QString objectPath;    // "/com/varngroup/Corvel/Script"
    static const QString interfaceName; // "com.varngroup.Corvel.Script"
    static const QString errorName;     // "com.varngroup.Corvel.Script.Error"

    struct Reply {
        bool ok = false;
        QByteArray result; // JSON
        int errorNumber = 0;
        QString errorMessage;
    };

    explicit CVScriptService(QObject *parent = nullptr);
    ~CVScriptService() override;

    // Registers the object on the connection (the application's own bus name
    // is claimed elsewhere).
    bool registerOn(QDBusConnection connection);

    // One request, as the bus delivers it; exceptions never leave. Nothing it
    // runs waits for the user: alerts take their default answer and panels
    // are cancelled (an installed test driver answers first). A request that
    // arrives while another one is still running (its work spins an event
    // loop) is refused with the Busy error instead of running inside it.
    static Reply evaluate(const QString &command, const QString &target, const QByteArray &arguments);
    // Whether a request is running now.
    static bool isEvaluating();
    // "NSScriptingDebugLogLevel" as the service found it when it was made.
    static int debugLogLevel();

    // Called by the adaptor.
    QString evaluateForMessage(const QString &command, const QString &target, const QString &arguments,
                               const QDBusMessage &message);

private:
    static Reply evaluateUnlogged(const QString &command, const QString &target, const QByteArray &arguments);

    QDBusConnection m_connection;
    bool m_registered = false;
};
