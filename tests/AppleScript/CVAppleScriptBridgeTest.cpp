#include "ScriptTestSupport.h"

#include "AppleScript/CVAppleScriptBridge.h"
#include "AppleScript/CVScriptService.h"
#include "Application/CVApplicationService.h"
#include "Extras/Automator/Carrack/com_varngroup_CorvelPro_Carrack.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <chrono>
#include <future>

namespace {

// Scripts of other programs reach the real interface on a private session bus,
// from their own connection and thread, while this thread serves them.
class AppleScriptBridge : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        if (!corvel::test::privateSessionBus().isValid())
            GTEST_SKIP() << "dbus-daemon is not available";
        ScriptFixture::SetUp();
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(service.registerOn(bus));
        bus.interface()->registerService(CVApplicationService::serviceName);
    }
    void TearDown() override
    {
        QDBusConnection::sessionBus().interface()->unregisterService(CVApplicationService::serviceName);
        ScriptFixture::TearDown();
    }

    template <class Work>
    auto fromAnotherProcess(Work work)
    {
        static int serial = 0;
        const QString name = QStringLiteral("applescript-caller-%1").arg(++serial);
        auto future = std::async(std::launch::async, [=] {
            QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            const platform::AppleScript::Executor previous =
                platform::AppleScript::setExecutor(CVAppleScriptBridge::executor(connection));
            auto result = work();
            platform::AppleScript::setExecutor(previous);
            QDBusConnection::disconnectFromBus(name);
            return result;
        });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    CVScriptService service;
};

} // namespace

TEST(AppleScriptBridgePhrases, WordsNameAProperty)
{
    const struct {
        const char *phrase;
        const char *key;
    } cases[] = {
        {"writable document types", "writableDocumentTypes"},
        {"  Readable   Document TYPES ", "readableDocumentTypes"},
        {"name", "name"},
        {"get name of document 1", ""}, // digits are not words
        {"quit()", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CVAppleScriptBridge::propertyKeyForPhrase(QString::fromUtf8(c.phrase)), QString::fromUtf8(c.key))
            << c.phrase;
    }
}

TEST_F(AppleScriptBridge, TheExportActionGetsTheWritableTypesFromTheRunningCorvel)
{
    com_varngroup_CorvelPro_Carrack::resetCache();
    const auto launcher = com_varngroup_CorvelPro_Carrack::setLauncher([](const QString &) {});
    const QVariantList types = fromAnotherProcess([] { return com_varngroup_CorvelPro_Carrack().typeDescriptions().toList(); });
    com_varngroup_CorvelPro_Carrack::setLauncher(launcher);
    com_varngroup_CorvelPro_Carrack::resetCache();
    ASSERT_FALSE(types.isEmpty());
    QStringList names;
    bool native = false;
    for (const QVariant &type : types) {
        const auto record = type.value<platform::PropertyListDictionary>();
        names << record.value("displayName").toString();
        EXPECT_FALSE(record.value("documentType").toString().isEmpty());
        if (record.value("fileExtensions").toList().contains(QVariant("cv3")))
            native = true;
    }
    EXPECT_TRUE(native) << names.join(", ").toStdString();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
}

TEST_F(AppleScriptBridge, RefusalsComeBackAsScriptErrors)
{
    const auto run = [this](const char *line) {
        return fromAnotherProcess([line] {
            const auto script = platform::AppleScript::createWithSource(
                QStringLiteral("tell application \"Corvel Professional\"\n  %1\nend\n").arg(QLatin1String(line)));
            QVariantMap error;
            const bool ran = script && script->executeAndReturnError(&error).has_value();
            return std::make_pair(ran, error);
        });
    };
    auto [ran, error] = run("no such thing");
    EXPECT_FALSE(ran);
    EXPECT_NE(error.value(platform::AppleScript::ErrorNumber).toInt(), 0);
    std::tie(ran, error) = run("quit()");
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.value(platform::AppleScript::ErrorNumber).toInt(), -2741);
    EXPECT_FALSE(platform::AppleScript::createWithSource("writable document types").has_value());
}
