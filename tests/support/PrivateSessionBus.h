#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <csignal>

namespace corvel::test {

// A session bus of the tests' own, so D-Bus tests never meet the user's
// running programs. Must be made before the first QDBusConnection::sessionBus().
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
            return;
        const QList<QByteArray> lines = daemon.readAllStandardOutput().split('\n');
        if (lines.size() < 2)
            return;
        m_pid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isValid() const { return m_pid > 0; }

private:
    qint64 m_pid = 0;
};

// One per process: Qt keeps its session-bus connection for the life of the process.
inline PrivateSessionBus &privateSessionBus()
{
    static PrivateSessionBus bus;
    return bus;
}

} // namespace corvel::test
