#include "ScriptBusSupport.h"

#include "support/LogCapture.h"

#include <QJsonObject>

namespace {

using namespace scripttest;

class CVScriptServiceBus : public ScriptBusFixture {};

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

TEST_F(CVScriptServiceBus, AWordOfATopicChangesOverTheBus)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("The quick brown fox")});
    const QString d = docSpec(doc.get());
    ASSERT_EQ(call(QStringLiteral("set"), d + "/rows[1]/topic/words[2]", QStringLiteral(R"({"value": "slow"})")).status, 0);
    ASSERT_EQ(call(QStringLiteral("set"), d + "/rows[1]/topic/words[2]/color", QStringLiteral(R"({"value": {"color": "#cc0000"}})")).status, 0);
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic").output, QStringLiteral(R"("The slow brown fox")"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[2 thru 3]").output, QStringLiteral(R"("slow brown")"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[2]/color").output, QStringLiteral(R"({"color":"#cc0000"})"));
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic/words[7]").output.section(u':', 0, 0), QStringLiteral("-1719"));
    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    ASSERT_EQ(call(QStringLiteral("undo"), d).status, 0);
    EXPECT_EQ(call(QStringLiteral("get"), d + "/rows[1]/topic").output, QStringLiteral(R"("The quick brown fox")"));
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
