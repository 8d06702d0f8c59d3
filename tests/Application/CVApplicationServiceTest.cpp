/*
 * Tests the D-Bus service through which a second launch hands its files to the application already
 * running. One group checks how URIs become local paths; the others claim the service name on a
 * private session bus and call it from another thread with its own connection. The test's thread
 * must keep its event loop turning meanwhile, since that loop delivers the calls to the service
 * and its handlers. Handlers are set before the name is claimed, so they are in place by the time
 * a call can arrive.
 */
#include "Application/CVApplicationService.h"

#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>
#include <chrono>
#include <future>

namespace {

// One URI and its expected fate; path is compared only when the URI is accepted.
struct UriCase {
    const char *uri;
    bool accepted;
    const char *path;
};

TEST(CVApplicationServiceUris, OnlyAbsoluteLocalFilesAreAccepted)
{
    // An empty host and localhost both mean this machine, while another host is refused even with
    // the file scheme. Percent escapes are decoded and a/.. is folded away, so /tmp/a/../b.cv3
    // gives /tmp/b.cv3. A plain path without a scheme is not a URI and is refused too.
    const UriCase cases[] = {
        {"file:///tmp/C.cv3", true, "/tmp/C.cv3"},
        {"file://localhost/tmp/C.cv3", true, "/tmp/C.cv3"},
        {"file:///tmp/with%20space.cv3", true, "/tmp/with space.cv3"},
        {"file:///tmp/a/../b.cv3", true, "/tmp/b.cv3"},
        {"http://example.com/C.cv3", false, ""},
        {"https://example.com/C.cv3", false, ""},
        {"file://otherhost/tmp/C.cv3", false, ""},
        {"relative/C.cv3", false, ""},
        {"/tmp/C.cv3", false, ""},
        {"", false, ""},
    };
    for (const UriCase &c : cases) {
        QStringList paths;
        QString bad;
        // On refusal the last argument receives the offending URI exactly as it was given.
        const bool ok = CVApplicationService::pathsFromUris({QString::fromUtf8(c.uri)}, &paths, &bad);
        EXPECT_EQ(ok, c.accepted) << c.uri;
        if (ok)
            EXPECT_EQ(paths, QStringList{QString::fromUtf8(c.path)}) << c.uri;
        else
            EXPECT_EQ(bad, QString::fromUtf8(c.uri));
    }
    // One bad URI refuses the whole request: nothing half-opens.
    QStringList paths;
    // The caller may pass null when it does not need the offending URI. The first entry is
    // acceptable by itself, yet it must not remain in the list.
    EXPECT_FALSE(CVApplicationService::pathsFromUris(
        {QStringLiteral("file:///tmp/a.cv3"), QStringLiteral("http://x/b.cv3")}, &paths, nullptr));
    EXPECT_TRUE(paths.isEmpty());
}

class CVApplicationServiceBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL ends SetUp with a fatal failure, and GoogleTest then skips the test body, so no
        // test runs without a bus.
        if (!corvel::test::privateSessionBus().isValid())
            FAIL() << "dbus-daemon is not available";
    }

    // The caller runs on its own connection and thread, as a second process would,
    // while this thread's event loop serves the call.
    template <class F>
    auto callFromOutside(F &&f)
    {
        // The launch policy forces a real thread; a deferred task would never become ready and the
        // loop below would not end.
        auto future = std::async(std::launch::async, std::forward<F>(f));
        // Polls without blocking and handles events for up to 10 ms a turn. Waiting on the future
        // directly would deadlock, because the caller blocks on a reply that only this thread can
        // produce.
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Also rethrows in the test's thread whatever the callable threw.
        return future.get();
    }
};

TEST_F(CVApplicationServiceBus, SecondInstanceHandsItsFilesToTheFirst)
{
    CVApplicationService primary;
    QStringList opened;
    int activations = 0;
    primary.setOpenHandler([&](const QStringList &paths) { opened << paths; });
    primary.setActivateHandler([&] { ++activations; });
    // Fatal on failure, since without the name the forwarded calls below would have no receiver.
    ASSERT_EQ(primary.claim(), CVApplicationService::Claim::Primary);

    // A second claim on another connection finds the name taken.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    CVApplicationService secondary;
    // The second service claims over its own connection, so the bus sees two separate clients
    // competing for the name.
    EXPECT_EQ(secondary.claim(other), CVApplicationService::Claim::Taken);

    const bool sent = callFromOutside([&] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        return CVApplicationService::forwardToRunningInstance({QStringLiteral("/tmp/B.cv3")}, nullptr, c);
    });
    EXPECT_TRUE(sent);
    // The handler runs in this thread's event loop, so the list can be read here without a lock.
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/B.cv3")});

    const bool activated = callFromOutside([&] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller2"));
        // With no files to hand over, the same function only asks the running instance to come
        // forward, which calls the activate handler instead of the open handler.
        return CVApplicationService::forwardToRunningInstance({}, nullptr, c);
    });
    EXPECT_TRUE(activated);
    EXPECT_EQ(activations, 1);
}

TEST_F(CVApplicationServiceBus, ForeignUrisGetAnErrorAndOpenNothing)
{
    CVApplicationService primary;
    QStringList opened;
    primary.setOpenHandler([&](const QStringList &paths) { opened << paths; });
    ASSERT_EQ(primary.claim(), CVApplicationService::Claim::Primary);
    // Has to exist before the call, because the refused URI is expected in the log written while
    // the call is served.
    LogCapture log;

    // The message is built by hand because forwardToRunningInstance() takes file paths, and this
    // test needs an http URI to reach the service.
    const QString error = callFromOutside([] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller3"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            CVApplicationService::serviceName, CVApplicationService::objectPath, CVApplicationService::interfaceName,
            QStringLiteral("Open"));
        call << QStringList{QStringLiteral("http://example.com/C.cv3")} << QVariantMap();
        const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
        // An empty string stands for a call that succeeded, so the comparison below fails if the
        // service accepts the URI.
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    });
    EXPECT_EQ(error, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("http://example.com/C.cv3")));

    // No action handler is set on this service, and an unknown action must still get an error
    // reply.
    const QString unknownAction = callFromOutside([] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller4"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            CVApplicationService::serviceName, CVApplicationService::objectPath, CVApplicationService::interfaceName,
            QStringLiteral("ActivateAction"));
        call << QStringLiteral("nothing") << QVariantList() << QVariantMap();
        const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    });
    EXPECT_EQ(unknownAction, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
}

// A second `corvel FILE` waited for the first process's alert to be
// dismissed, then said it had worked.
TEST_F(CVApplicationServiceBus, AFileTheRunningCorvelCannotOpenIsReportedToTheCaller)
{
    CVApplicationService primary;
    // This kind of handler returns one message for each file that failed; an empty list means that
    // everything opened.
    primary.setOpenHandlerReportingFailures([](const QStringList &paths) {
        QStringList failures;
        for (const QString &path : paths)
            if (path.endsWith(QLatin1String("missing.cv3")))
                failures << QStringLiteral("The document \"missing.cv3\" could not be opened. The file does not exist.");
        return failures;
    });
    ASSERT_EQ(primary.claim(), CVApplicationService::Claim::Primary);
    struct Outcome {
        bool sent;
        QString error;
    };
    // Each call needs a connection name of its own, because connectToBus() hands back the existing
    // connection when a name is used again. File and name are copied into the task that runs on
    // the other thread.
    const auto call = [&](const QString &file, const QString &connection) {
        return callFromOutside([file, connection] {
            QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
            Outcome outcome;
            outcome.sent = CVApplicationService::forwardToRunningInstance({file}, &outcome.error, c);
            return outcome;
        });
    };
    const Outcome failed = call(QStringLiteral("/tmp/missing.cv3"), QStringLiteral("caller5"));
    EXPECT_FALSE(failed.sent);
    // The handler's message has to reach the caller word for word, across the bus.
    EXPECT_EQ(failed.error, QStringLiteral("The document \"missing.cv3\" could not be opened. The file does not exist."));
    const Outcome opened = call(QStringLiteral("/tmp/there.cv3"), QStringLiteral("caller6"));
    EXPECT_TRUE(opened.sent) << opened.error.toStdString();
}

// A second `corvel FILE` waited on the running Corvel's backup question and,
// past its call limit, reported a failure though the file opened.
TEST_F(CVApplicationServiceBus, TheCallerIsAnsweredBeforeTheOpenAsksAnything)
{
    CVApplicationService primary;
    std::future<std::pair<bool, QString>> caller;
    const auto callerAnswered = [&] {
        // The future is empty until the task is launched further down, and waiting on an empty
        // future is undefined, so valid() is asked first.
        return caller.valid() && caller.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    };
    bool answeredWhileAsking = false;
    primary.setOpenHandlerReportingFailures([&](const QStringList &) {
        QWindow question;
        question.setModality(Qt::ApplicationModal);
        question.show();
        // A nested loop keeps the bus served while the question is up, as a modal dialog would.
        // Without it the reply could not go out during the handler.
        QEventLoop asking;
        QTimer watch;
        // Checks every 10 ms whether the caller has its answer and then ends the nested loop.
        QObject::connect(&watch, &QTimer::timeout, &asking, [&] {
            if (callerAnswered())
                asking.quit();
        });
        watch.start(10);
        // Never answered, the question gives up so the test ends.
        QTimer::singleShot(20000, &asking, &QEventLoop::quit);
        asking.exec();
        // Both halves count: the caller has been answered, and the question is still on screen. If
        // the 20-second limit ended the loop instead, the first half is false and the test fails.
        answeredWhileAsking = callerAnswered() && question.isVisible();
        // Declined after asking: the window's business, not the caller's.
        return QStringList{QStringLiteral("The document \"asked.cv3\" could not be opened.")};
    });
    ASSERT_EQ(primary.claim(), CVApplicationService::Claim::Primary);
    // Launched directly and not through callFromOutside(), because the handler has to watch this
    // future while the call is still under way.
    caller = std::async(std::launch::async, [] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller9"));
        QString error;
        const bool sent = CVApplicationService::forwardToRunningInstance({QStringLiteral("/tmp/asked.cv3")}, &error, c);
        return std::make_pair(sent, error);
    });
    // The handler runs inside processEvents(), so once it has started, this condition is not
    // tested again until it has returned and set its flag.
    while (!callerAnswered())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(answeredWhileAsking);
    const auto [sent, error] = caller.get();
    // The caller counts as served although the handler went on to return a failure, since its
    // answer had already left.
    EXPECT_TRUE(sent) << error.toStdString();
}

TEST_F(CVApplicationServiceBus, AnActionTheMenusWouldNotEnableIsRefusedByName)
{
    CVApplicationService primary;
    primary.setActionHandler([](const QString &action) {
        // The handler knows a single action and reports it as present but not enabled; other names
        // come back as unknown.
        return action == QLatin1String("saveAllDocuments:") ? CVApplicationService::ActionOutcome::NotAvailable
                                                             : CVApplicationService::ActionOutcome::Unknown;
    });
    ASSERT_EQ(primary.claim(), CVApplicationService::Claim::Primary);
    const QString error = callFromOutside([] {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller7"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            CVApplicationService::serviceName, CVApplicationService::objectPath, CVApplicationService::interfaceName,
            QStringLiteral("ActivateAction"));
        // ActivateAction takes the action's name, its parameters and the platform data, in that
        // order; the last two are empty here.
        call << QStringLiteral("saveAllDocuments:") << QVariantList() << QVariantMap();
        const QDBusMessage reply = c.call(call, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    });
    EXPECT_EQ(error, CVApplicationService::actionNotAvailableError);
}

TEST(CVApplicationServiceNoBus, WithoutABusTheProcessRunsAlone)
{
    // The address names a socket that does not exist, so the connection is never made. claim()
    // must report that as its own result, distinct from a name already taken. The bus fixture is
    // not needed here.
    CVApplicationService service;
    EXPECT_EQ(service.claim(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvel-test-bus"),
                                                          QStringLiteral("none"))),
              CVApplicationService::Claim::NoBus);
}

} // namespace
