#include "ScriptTestSupport.h"

#include "AppleScript/CVScriptClient.h"
#include "AppleScript/CVScriptService.h"
#include "Application/CVApplicationService.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <future>

namespace {

using namespace scripttest;

// The real interface on a private session bus: the caller runs on its own
// connection and thread, as corvel-script would, while this thread serves it.
class CVScriptServiceBus : public ScriptFixture {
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

    CVScriptClient::Outcome call(const QString &command, const QString &target, const QString &arguments = QString())
    {
        static int serial = 0;
        const QString name = QStringLiteral("script-caller-%1").arg(++serial);
        auto future = std::async(std::launch::async, [=] {
            QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            CVScriptClient::Outcome outcome = CVScriptClient::call(command, target, arguments, c);
            QDBusConnection::disconnectFromBus(name);
            return outcome;
        });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    static QString json(const QVariantMap &map)
    {
        return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
    }

    CVScriptService service;
};

TEST_F(CVScriptServiceBus, CommandsOverTheBusFormOneUndoStep)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("a")});
    const QString d = docSpec(doc.get());
    const int before = doc->undoManager()->undoCount();

    auto at = [&](const QString &topic) {
        return json({{QStringLiteral("new"), QStringLiteral("row")},
                     {QStringLiteral("at"), QVariantMap{{QStringLiteral("location"), QStringLiteral("end")},
                                                        {QStringLiteral("of"), d + "/children"}}},
                     {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("topic"), topic}}}});
    };
    CVScriptClient::Outcome made = call(QStringLiteral("make"), QString(), at(QStringLiteral("b")));
    ASSERT_EQ(made.status, 0) << qPrintable(made.output);
    EXPECT_EQ(QJsonDocument::fromJson(made.output.toUtf8()).object().value(QStringLiteral("specifier")).toString(),
              d + "/children[2]");
    ASSERT_EQ(call(QStringLiteral("make"), QString(), at(QStringLiteral("c"))).status, 0);
    ASSERT_EQ(call(QStringLiteral("move"), d + "/children[3]",
                   json({{QStringLiteral("ToLocation"), QVariantMap{{QStringLiteral("location"), QStringLiteral("beginning")},
                                                                    {QStringLiteral("of"), d + "/children"}}}}))
                  .status,
              0);
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows/topic").output, QStringLiteral(R"(["c","a","b"])"));

    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    EXPECT_EQ(doc->undoManager()->undoCount(), before + 1);
    ASSERT_EQ(call(QStringLiteral("undo"), d).status, 0);
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows/topic").output, QStringLiteral(R"(["a"])"));
}

TEST_F(CVScriptServiceBus, ErrorsCarryTheirNumbersAndBadInputIsRefused)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("a")});
    const QString d = docSpec(doc.get());
    LogCapture log;
    const CVScriptClient::Outcome state = call(QStringLiteral("set"), d + "/rows[1]/state", QStringLiteral(R"({"value": "CVS1"})"));
    EXPECT_EQ(state.status, 1);
    EXPECT_EQ(state.output, QStringLiteral("-10000: Invalid state: 1"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[5]").output.section(u':', 0, 0), QStringLiteral("-1719"));
    EXPECT_EQ(call(QStringLiteral("get"), QStringLiteral("orderedDocuments[id \"none\"]")).output.section(u':', 0, 0),
              QStringLiteral("-1728"));
    EXPECT_EQ(call(QStringLiteral("get"), QStringLiteral("rows[")).status, 1);
    EXPECT_EQ(call(QStringLiteral("set"), d + "/title", QStringLiteral("{not json")).status, 1);
    EXPECT_EQ(call(QStringLiteral("set"), d + "/title", QStringLiteral(R"({"value": {"specifier": "a[0]"}})")).status, 1);
    // Nothing changed, and the service still answers.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows/topic").output, QStringLiteral(R"(["a"])"));
    EXPECT_EQ(call(QStringLiteral("count"), QStringLiteral("documents")).output, QStringLiteral("1"));
}

TEST(CVScriptClientUse, WrongUseIsExplained)
{
    FILE *sink = std::tmpfile();
    EXPECT_EQ(CVScriptClient::run({}, sink, sink), 2);
    EXPECT_EQ(CVScriptClient::run({QStringLiteral("--help")}, sink, sink), 2);
    std::fclose(sink);
    const CVScriptClient::Outcome none =
        CVScriptClient::call(QStringLiteral("get"), QString(), QString(),
                             QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvel-script-bus"),
                                                           QStringLiteral("nowhere")));
    EXPECT_EQ(none.status, 2);
}

} // namespace
