#pragma once

#include "ScriptTestSupport.h"

#include "AppleScript/CVAppleScriptBridge.h"
#include "AppleScript/CVScriptClient.h"
#include "AppleScript/CVScriptService.h"
#include "Application/CVApplicationService.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>

#include <chrono>
#include <future>

namespace scripttest {

// The real scripting interface on a private session bus under the
// application's name. Callers run as other programs would: on a thread with
// a bus connection of their own, while the test's thread serves them.
class ScriptBusFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        if (!corvel::test::privateSessionBus().isValid())
            FAIL() << "dbus-daemon is not available";
        ScriptFixture::SetUp();
        serving = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(service.registerOn(bus));
        bus.interface()->registerService(CVApplicationService::serviceName);
    }
    void TearDown() override
    {
        if (!serving)
            return;
        QDBusConnection::sessionBus().interface()->unregisterService(CVApplicationService::serviceName);
        ScriptFixture::TearDown();
    }

    // work(connection) on another thread; its result once it is done.
    template <class Work>
    auto fromAnotherProcess(Work work)
    {
        static int serial = 0;
        const QString name = QStringLiteral("script-caller-%1").arg(++serial);
        auto future = std::async(std::launch::async, [=] {
            QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            auto result = work(connection);
            QDBusConnection::disconnectFromBus(name);
            return result;
        });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    // What corvel-script does.
    CVScriptClient::Outcome call(const QString &command, const QString &target, const QString &arguments = QString())
    {
        return fromAnotherProcess(
            [=](QDBusConnection c) { return CVScriptClient::call(command, target, arguments, c); });
    }

    // work() with the scripting bridge over that connection as the scripts' executor.
    template <class Work>
    auto withBridge(Work work)
    {
        return fromAnotherProcess([=](QDBusConnection c) {
            const platform::AppleScript::Executor previous =
                platform::AppleScript::setExecutor(CVAppleScriptBridge::executor(c));
            auto result = work(c);
            platform::AppleScript::setExecutor(previous);
            return result;
        });
    }

    static QString json(const QVariantMap &map)
    {
        return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
    }

    CVScriptService service;
    bool serving = false;
};

} // namespace scripttest
