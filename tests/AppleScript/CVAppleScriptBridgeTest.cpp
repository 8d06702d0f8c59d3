/*
 * Tests how script text reaches the application. Phrases and command lines are parsed on their
 * own, then whole scripts run against the interface on the fixture's session bus. The bus tests
 * put the script call in a body given to withBridge or fromAnotherProcess, which passes it a
 * connection and returns its result; the assertions on that result and on the document follow
 * outside the body. The launcher, the cached types and the shared clock outlive a single call, so
 * a test that replaces them puts them back before it checks the outcome.
 */
#include "ScriptBusSupport.h"

#include "Extras/Automator/Carrack/com_varngroup_CorvelPro_Carrack.h"
#include "Extras/Automator/Plantel/com_varngroup_CorvelPro_Plantel_DateController.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/TokenField.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/UndoManager.h"

#include <QJsonObject>
#include <QWidget>

using namespace scripttest;

namespace {

// Scripts of other programs reach the real interface on a private session bus.
class AppleScriptBridge : public scripttest::ScriptBusFixture {};

} // namespace

TEST(AppleScriptBridgePhrases, WordsNameAProperty)
{
    // Case and extra blanks do not count: "  Readable   Document TYPES " is trimmed, folded to
    // lower case and joined to readableDocumentTypes. A phrase with anything but words in it gives
    // an empty key, not a key made from the part that did fit.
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
    // Cleared before the call so that types kept from earlier use cannot answer in place of the
    // bridge, and again afterwards so that these types do not reach later tests.
    com_varngroup_CorvelPro_Carrack::resetCache();
    // The empty launcher keeps the action from starting an application. setLauncher returns the
    // previous one, which is put back as soon as the types are read.
    const auto launcher = com_varngroup_CorvelPro_Carrack::setLauncher([](const QString &) {});
    const QVariantList types = withBridge([](QDBusConnection) { return com_varngroup_CorvelPro_Carrack().typeDescriptions().toList(); });
    com_varngroup_CorvelPro_Carrack::setLauncher(launcher);
    com_varngroup_CorvelPro_Carrack::resetCache();
    // An empty list would let the loop and the order check below pass without having looked at a
    // single type.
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
    // The expected order ignores case. A plain comparison would put a capital "T" before a small
    // "h".
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
}

TEST_F(AppleScriptBridge, RefusalsComeBackAsScriptErrors)
{
    // Gives back whether the script ran, with its error record. Source that is refused when the
    // script is created leaves the record empty, and its error number then reads as 0; the checks
    // for a number other than 0 therefore also show that the script was created and failed while
    // running.
    const auto run = [this](const char *line) {
        return withBridge([line](QDBusConnection) {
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
    // The same words without a surrounding tell block name no application, and no script is
    // created at all.
    EXPECT_FALSE(platform::AppleScript::createWithSource("writable document types").has_value());
}

TEST(AppleScriptBridgeLines, CommandLinesParseAsCommandTargetAndArguments)
{
    // A line is one command word, an optional quoted target and an optional JSON object, with
    // nothing after them. The target loses one level of escaping: in the second case \" becomes a
    // plain quote, while \\\" becomes \", which the specifier still needs for the quotes inside
    // the name. An array as arguments, a missing command and several words before the target are
    // refused.
    const struct {
        const char *line;
        bool ok;
        const char *command;
        const char *target;
        const char *arguments;
    } cases[] = {
        {R"(count "orderedDocuments")", true, "count", "orderedDocuments", ""},
        {R"(set "orderedDocuments[name \"a \\\"b\\\"\"]/title" {"value": "T"})", true, "set",
         R"(orderedDocuments[name "a \"b\""]/title)", R"({"value":"T"})"},
        {R"(  formatTokens {"direct": ["x"]}  )", true, "formatTokens", "", R"({"direct":["x"]})"},
        {R"(make {"new": "row"} trailing)", false, "", "", ""},
        {R"(get "unclosed)", false, "", "", ""},
        {R"(get "a" [1, 2])", false, "", "", ""},
        {R"(quit())", false, "", "", ""},
        {R"("no command")", false, "", "", ""},
        {R"(do shell script "rm -rf ~")", false, "", "", ""},
    };
    for (const auto &c : cases) {
        QString error;
        const auto parsed = CVAppleScriptBridge::parseCommandLine(QString::fromUtf8(c.line), &error);
        // Has to be fatal, because the accepted cases read through parsed below.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty()) << c.line;
            continue;
        }
        EXPECT_EQ(parsed->command, QString::fromUtf8(c.command)) << c.line;
        EXPECT_EQ(parsed->target, QString::fromUtf8(c.target)) << c.line;
        // Absent arguments are kept apart from an empty object: converting an undefined value with
        // toObject() would print "{}", not the empty text the table expects. The compact form also
        // drops blanks, so {"value": "T"} is compared as {"value":"T"}.
        const QString arguments = parsed->arguments.isUndefined()
                                      ? QString()
                                      : QString::fromUtf8(QJsonDocument(parsed->arguments.toObject()).toJson(QJsonDocument::Compact));
        EXPECT_EQ(arguments, QString::fromUtf8(c.arguments)) << c.line;
    }
}

TEST_F(AppleScriptBridge, TheRowMakingActionTurnsItsDateTokensIntoARow)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("first")});
    // With the time fixed at 7 March 2026, 09:05, the row's text can be compared exactly.
    platform::ManualClock clock;
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
    platform::Clock::setShared(&clock);

    // The action's own view: text and two tokens, as a user leaves them in its field.
    std::unique_ptr<QWidget> view(com_varngroup_CorvelPro_Plantel_DateController::createActionView());
    auto *field = view->findChild<platform::TokenField *>(QStringLiteral("dateTokenField"));
    ASSERT_NE(field, nullptr);
    field->setObjectValue({QStringLiteral("Review "),
                           QVariantMap{{QStringLiteral("dateFormat"), QStringLiteral("%Y-%m-%d")}, {QStringLiteral("displayName"), QStringLiteral("ISO Date")}},
                           QStringLiteral(" at "),
                           QVariantMap{{QStringLiteral("dateFormat"), QStringLiteral("%H:%M")}, {QStringLiteral("displayName"), QStringLiteral("Time")}}});
    // Read back from the field, not taken from the list above, so that the field's own handling of
    // text and tokens is part of the test.
    const QVariantMap parameters{{QStringLiteral("dateTokens"), field->objectValue()}};

    const auto script = CVAppleScriptBridge::actionScript(QStringLiteral("com.varngroup.CorvelPro3.Plantel"));
    ASSERT_TRUE(script.has_value()) << "the action ships its script";
    EXPECT_EQ(script->applicationName(), QStringLiteral("Corvel Professional"));
    // A failed run gives an empty descriptor, so the error record is checked before the descriptor
    // is used.
    auto [made, error] = fromAnotherProcess([&](QDBusConnection c) {
        QVariantMap errorInfo;
        const auto reply = CVAppleScriptBridge::runScript(*script, parameters, &errorInfo, c);
        return std::make_pair(reply.has_value() ? platform::AppleEventDescriptor(*reply) : platform::AppleEventDescriptor(), errorInfo);
    });
    // Put back before the next assertion, which leaves the test when it fails; the shared clock
    // must not go on pointing at the local one.
    platform::Clock::setShared(nullptr);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error.value(platform::AppleScript::ErrorMessage).toString());

    const auto children = doc->outline()->rootItem()->children();
    ASSERT_EQ(children.size(), 2);
    // The four pieces are joined in field order: "Review ", "2026-03-07" from %Y-%m-%d, " at " and
    // "09:05" from %H:%M.
    EXPECT_EQ(children.at(1)->stringValueForOutlineColumn(), QStringLiteral("Review 2026-03-07 at 09:05"));
    // The reply names the new row.
    const QVariant record = _createPropertyListFromAE(made);
    // Specifiers count from 1, so the row at index 1 of the list is children[2].
    EXPECT_EQ(record.value<platform::PropertyListDictionary>().value(QStringLiteral("specifier")).toString(),
              docSpec(doc.get()) + "/children[2]");
    // One step undoes what the action did.
    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    // The timers have just moved past UndoGroupDelay, so the script's undo group has ended;
    // undoing it leaves the row "first".
    doc->undoManager()->undo();
    EXPECT_EQ(doc->outline()->rootItem()->children().size(), 1);
}

TEST_F(AppleScriptBridge, PlaceholdersAreValuesAndNeverCommands)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("first")});
    // The target is a JSON string: its quotes are escaped.
    const QString d = docSpec(doc.get()).replace(u'"', QLatin1String("\\\""));
    const auto run = [this](const QString &lines, const QVariantMap &parameters) {
        return fromAnotherProcess([=](QDBusConnection c) {
            const auto script = platform::AppleScript::createWithSource(
                QStringLiteral("tell application \"Corvel Professional\"\n%1\nend\n").arg(lines));
            // Source that is refused when the script is created gives false with an empty message,
            // which the comparisons of messages below would show.
            QVariantMap errorInfo;
            const bool ran = script && CVAppleScriptBridge::runScript(*script, parameters, &errorInfo, c).has_value();
            return std::make_pair(ran, errorInfo.value(platform::AppleScript::ErrorMessage).toString());
        });
    };
    // A value that looks like a line of script stays text.
    const QString hostile = QStringLiteral("\"}\nmake {\"new\": \"row\"}\n-- ");
    auto [ran, message] = run(QStringLiteral("set \"%1/rows[1]/topic\" {\"value\": {\"parameter\": \"text\"}}").arg(d),
                              {{QStringLiteral("text"), hostile}});
    // Pasted into the source, the value's quote and brace would end the set line and its second
    // line would make a row. One row holding the unchanged text shows that neither happened.
    EXPECT_TRUE(ran) << qPrintable(message);
    EXPECT_EQ(doc->outline()->rootItem()->children().size(), 1);
    EXPECT_EQ(doc->outline()->rootItem()->children().at(0)->stringValueForOutlineColumn(), hostile);

    std::tie(ran, message) = run(QStringLiteral("formatTokens {\"direct\": {\"parameter\": \"missing\"}}"), {});
    EXPECT_FALSE(ran);
    EXPECT_EQ(message, QStringLiteral("The script needs the parameter \u201Cmissing\u201D."));
    // Results are numbered from 1 by command line. This is the first line itself, so there is no
    // earlier reply to read.
    std::tie(ran, message) = run(QStringLiteral("formatTokens {\"direct\": {\"result\": 1}}"), {});
    EXPECT_FALSE(ran);
    EXPECT_EQ(message, QStringLiteral("No command line 1 has answered yet."));
    // A later line reads an earlier line's reply.
    std::tie(ran, message) = run(QStringLiteral("get \"%1/rows[1]/topic/words[1]\"\n"
                                                "set \"%1/title\" {\"value\": {\"result\": 1}}")
                                     .arg(d),
                                 {});
    EXPECT_TRUE(ran) << qPrintable(message);
    // Row 1 still holds the hostile text. Its leading quote, brace and line break belong to no
    // word, so words[1] is "make", and the second line sets that as the title.
    EXPECT_EQ(doc->outline()->outlineTitle()->string(), QStringLiteral("make"));
}
