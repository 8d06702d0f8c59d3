/*
 * Sends script commands over the session bus and checks the status and text that a caller gets
 * back. A call takes a command name, a target specifier and its arguments as JSON text. In these
 * tests status 0 comes with the result, 1 with an error, written as its number and message where
 * the command ran, and 2 means that no answer came or the client was wrongly used. Calls change
 * documents living in the test's own process, so results can be checked both by further calls and
 * on the document's undo manager.
 */
#include "ScriptBusSupport.h"

#include "Platform/AppKit/Alert.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include <atomic>

namespace {

using namespace scripttest;

class CVScriptServiceBus : public ScriptBusFixture {};

TEST_F(CVScriptServiceBus, CommandsOverTheBusFormOneUndoStep)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("a")});
    const QString d = docSpec(doc.get());
    const int before = doc->undoManager()->undoCount();

    // Builds the JSON arguments that make a row at the end of the top level. Over the bus a
    // location is a map holding "location" and "of".
    auto at = [&](const QString &topic) {
        return json({{QStringLiteral("new"), QStringLiteral("row")},
                     {QStringLiteral("at"), QVariantMap{{QStringLiteral("location"), QStringLiteral("end")},
                                                        {QStringLiteral("of"), d + "/children"}}},
                     {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("topic"), topic}}}});
    };
    CVScriptClient::Outcome made = call(QStringLiteral("make"), QString(), at(QStringLiteral("b")));
    ASSERT_EQ(made.status, 0) << qPrintable(made.output);
    // A row cannot travel as an object, so the reply names it by specifier: b is the second child,
    // after a.
    EXPECT_EQ(QJsonDocument::fromJson(made.output.toUtf8()).object().value(QStringLiteral("specifier")).toString(),
              d + "/children[2]");
    ASSERT_EQ(call(QStringLiteral("make"), QString(), at(QStringLiteral("c"))).status, 0);
    ASSERT_EQ(call(QStringLiteral("move"), d + "/children[3]",
                   json({{QStringLiteral("ToLocation"), QVariantMap{{QStringLiteral("location"), QStringLiteral("beginning")},
                                                                    {QStringLiteral("of"), d + "/children"}}}}))
                  .status,
              0);
    // c was made third, after a and b, and the move to the beginning put it ahead of both.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows/topic").output, QStringLiteral(R"(["c","a","b"])"));

    // Goes just past the delay so that the group closes. Both makes and the move then count as one
    // step, and the one undo below leaves a alone.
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
    // Only the number ahead of the first colon is compared, so the wording may change. An index
    // past the end gives -1719, and an identifier that no document has gives -1728.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[5]").output.section(u':', 0, 0), QStringLiteral("-1719"));
    EXPECT_EQ(call(QStringLiteral("get"), QStringLiteral("orderedDocuments[id \"none\"]")).output.section(u':', 0, 0),
              QStringLiteral("-1728"));
    // Three kinds of bad input: a specifier that breaks off, arguments that are not JSON, and good
    // JSON holding a specifier with index 0, where counting starts at 1.
    EXPECT_EQ(call(QStringLiteral("get"), QStringLiteral("rows[")).status, 1);
    EXPECT_EQ(call(QStringLiteral("set"), d + "/title", QStringLiteral("{not json")).status, 1);
    EXPECT_EQ(call(QStringLiteral("set"), d + "/title", QStringLiteral(R"({"value": {"specifier": "a[0]"}})")).status, 1);
    // Nothing changed, and the service still answers.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows/topic").output, QStringLiteral(R"(["a"])"));
    EXPECT_EQ(call(QStringLiteral("count"), QStringLiteral("documents")).output, QStringLiteral("1"));
}

TEST_F(CVScriptServiceBus, AWordOfATopicChangesOverTheBus)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("The quick brown fox")});
    const QString d = docSpec(doc.get());
    ASSERT_EQ(call(QStringLiteral("set"), d + "/rows[1]/topic/words[2]", QStringLiteral(R"({"value": "slow"})")).status, 0);
    // words[2] now means "slow", the word put in by the call before, so the colour goes on the new
    // text.
    ASSERT_EQ(call(QStringLiteral("set"), d + "/rows[1]/topic/words[2]/color", QStringLiteral(R"({"value": {"color": "#cc0000"}})")).status, 0);
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic").output, QStringLiteral(R"("The slow brown fox")"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[2 thru 3]").output, QStringLiteral(R"("slow brown")"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[2]/color").output, QStringLiteral(R"({"color":"#cc0000"})"));
    // The topic has four words, so the seventh is an index error like that of a missing row.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[7]").output.section(u':', 0, 0), QStringLiteral("-1719"));
    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    ASSERT_EQ(call(QStringLiteral("undo"), d).status, 0);
    // Had the two sets been separate steps, this one undo would have taken back the colour and
    // left "slow" in place.
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic").output, QStringLiteral(R"("The quick brown fox")"));
}

// A command whose work spins an event loop (a media player, a dialog) is not
// re-entered by the next request, asks nobody anything, and a caller that
// gives up waiting hears that Corvel did not answer, not that it is absent.
TEST_F(CVScriptServiceBus, ARunningCommandRefusesTheNextAndNeverWaitsForTheUser)
{
    // Static because the local class below cannot use the test's automatic variables. The flags
    // are reset by hand, since static values outlive one run of the test. secondDone is atomic as
    // one thread sets it while another polls it.
    static std::atomic<bool> secondDone{false};
    static CVScriptClient::Outcome second;
    static bool rescued = false;
    secondDone = false;
    rescued = false;
    class SpinningCommand : public CVScriptCommand {
    public:
        SpinningCommand() : CVScriptCommand(QStringLiteral("testSpin")) {}
        QVariant performDefaultImplementation() override
        {
            // The second caller waits on a thread and a connection of its own, which leaves this
            // thread free to run the event loop that its request arrives in.
            auto other = std::async(std::launch::async, [] {
                QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-caller"));
                second = CVScriptClient::call(QStringLiteral("count"), QStringLiteral("documents"), QString(), c);
                QDBusConnection::disconnectFromBus(QStringLiteral("second-caller"));
                secondDone = true;
            });
            QElapsedTimer clock;
            clock.start();
            // Runs the event loop until the second caller has its answer and 1.5 s have passed,
            // well beyond the first caller's limit of 500 ms. The bound of 20 s ends the loop if
            // no answer comes.
            while ((!secondDone || clock.elapsed() < 1500) && clock.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The thread's writes to second are complete once this returns, so the test can read
            // them afterwards.
            other.wait();
            // Should the alert wait for an answer, someone closes it after a while, and the test fails.
            QTimer::singleShot(3000, [] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    rescued = true;
                    modal->close();
                }
            });
            return platform::Alert(QStringLiteral("Replace the file?"), QString(), QStringLiteral("Replace"),
                                   QStringLiteral("Cancel"))
                .runModal();
        }
    };
    CVScriptCommand::registerCommand(QStringLiteral("testSpin"), [] { return std::make_unique<SpinningCommand>(); });
    LogCapture log;
    // No test driver answers for the user here: only the service's own rule.
    const platform::Alert::Driver testDriver = platform::Alert::setDriver(nullptr);
    // The last argument is the caller's time limit in milliseconds, the 0.5 seconds of the
    // message. The command runs for at least 1500 ms, so this caller always gives up first.
    const CVScriptClient::Outcome first = fromAnotherProcess([](QDBusConnection c) {
        return CVScriptClient::call(QStringLiteral("testSpin"), QString(), QString(), c, 500);
    });
    EXPECT_EQ(first.status, 2);
    EXPECT_TRUE(first.output.startsWith(QStringLiteral("Corvel did not answer within 0.5 seconds"))) << qPrintable(first.output);
    ASSERT_TRUE(secondDone);
    // Status 1, not 2: the second caller did get an answer, a refusal, while the first command was
    // still running.
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.output.startsWith(QStringLiteral("-10010: Corvel is busy"))) << qPrintable(second.output);
    EXPECT_FALSE(rescued) << "a script command waited for someone to answer an alert";
    // Shows that the alert was really reached and was answered with its first button, which
    // rescued being false would not prove by itself.
    EXPECT_TRUE(log.contains(QStringLiteral("answered the alert \"Replace the file?\" with \"Replace\"")));
    platform::Alert::setDriver(testDriver);
    // Once it has finished, the next request runs.
    EXPECT_EQ(call(QStringLiteral("count"), QStringLiteral("documents")).status, 0);
}

TEST(CVScriptClientUse, WrongUseIsExplained)
{
    // Takes the usage text, so that it does not mix with the test's own output. The file
    // disappears when it is closed.
    FILE *sink = std::tmpfile();
    EXPECT_EQ(CVScriptClient::run({}, sink, sink), 2);
    EXPECT_EQ(CVScriptClient::run({QStringLiteral("--help")}, sink, sink), 2);
    std::fclose(sink);
    // Nothing listens at this address, so the connection is never made. That gives 2, as for a
    // caller that ran out of time, and not the 1 of an error from the service.
    const CVScriptClient::Outcome none =
        CVScriptClient::call(QStringLiteral("get"), QString(), QString(),
                             QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvel-script-bus"),
                                                           QStringLiteral("nowhere")));
    EXPECT_EQ(none.status, 2);
}

} // namespace
