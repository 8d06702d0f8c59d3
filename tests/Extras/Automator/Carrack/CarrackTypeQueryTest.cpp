/*
 * Checks how an action asks another application for its writable document types and turns the
 * reply into property lists. A fixture replaces the log, the launcher and the script executor, so
 * no application is started and each request can be counted. A good reply is sorted and cached,
 * while a failed or missing one is logged and asked for again. The last test feeds descriptors
 * directly to the conversion and checks what it keeps, drops and reports.
 */
#include "Extras/Automator/Carrack/com_varngroup_CorvelPro_Carrack.h"

#include "Platform/Foundation/AppleEventDescriptor.h"
#include "Platform/Foundation/AppleScript.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListDictionary.h"

#include <gtest/gtest.h>

using platform::AppleEventDescriptor;
using platform::fourCharCode;

namespace {

// Builds one entry of the reply as a record with the three keys used below.
AppleEventDescriptor typeRecord(const QString &type, const QString &name, const QStringList &extensions)
{
    return AppleEventDescriptor::fromVariant(QVariantMap{
        {QStringLiteral("documentType"), type},
        {QStringLiteral("displayName"), name},
        {QStringLiteral("fileExtensions"), extensions},
    });
}

// Logs and script runs of one test, restored at its end.
struct Query {
    QStringList logs;
    QStringList commands;
    int launches = 0;
    // Each setter returns the handler it replaces; these are kept so that the destructor can put
    // them back.
    platform::LogHandler previousLog;
    platform::AppleScript::Executor previousExecutor;
    com_varngroup_CorvelPro_Carrack::Launcher previousLauncher;

    explicit Query(std::optional<AppleEventDescriptor> reply)
    {
        // The cache is shared by all actions, so a list left by an earlier test would answer
        // before a script is run.
        com_varngroup_CorvelPro_Carrack::resetCache();
        // The three handlers capture this, so the object must stay in place until its destructor
        // has removed them.
        previousLog = platform::setLogHandler([this](const QString &text) { logs << text; });
        previousLauncher = com_varngroup_CorvelPro_Carrack::setLauncher([this](const QString &name) {
            EXPECT_EQ(name, QStringLiteral("Corvel Professional"));
            ++launches;
        });
        previousExecutor = platform::AppleScript::setExecutor(
            [this, reply](const QString &application, const QString &command,
                          QVariantMap *error) -> std::optional<AppleEventDescriptor> {
                // Application and command are joined into one string, so a single comparison
                // checks both.
                commands << application + QLatin1Char('|') + command;
                // Without a reply the executor acts as a failed script. The error is filled in
                // only if the caller passed a place for it.
                if (!reply && error)
                    *error = {{platform::AppleScript::ErrorMessage, QStringLiteral("Connection is invalid.")},
                              {platform::AppleScript::ErrorNumber, -609}};
                return reply;
            });
    }
    ~Query()
    {
        platform::setLogHandler(previousLog);
        platform::AppleScript::setExecutor(previousExecutor);
        com_varngroup_CorvelPro_Carrack::setLauncher(previousLauncher);
        com_varngroup_CorvelPro_Carrack::resetCache();
    }
};

} // namespace

TEST(CarrackTypeQuery, AsksOnceAndKeepsTheListSortedByDisplayName)
{
    AppleEventDescriptor reply = AppleEventDescriptor::listDescriptor();
    // Index 0 appends, so the reply arrives in the order OPML, corvel outline, Plain Text.
    reply.insertDescriptorAtIndex(typeRecord("OPML", "OPML", {"opml"}), 0);
    reply.insertDescriptorAtIndex(typeRecord("Corvel", "corvel outline", {"cv3"}), 0);
    reply.insertDescriptorAtIndex(typeRecord("Text", "Plain Text", {"txt", "text"}), 0);
    Query query(reply);
    com_varngroup_CorvelPro_Carrack action;
    const QVariantList types = action.typeDescriptions().toList();
    ASSERT_EQ(types.size(), 3);
    QStringList names;
    for (const QVariant &type : types)
        names << type.value<platform::PropertyListDictionary>().value("displayName").toString();
    // The order ignores case: compared by character code, the lower-case "corvel outline" would
    // come last.
    EXPECT_EQ(names, (QStringList{"corvel outline", "OPML", "Plain Text"}));
    const auto text = types.at(2).value<platform::PropertyListDictionary>();
    EXPECT_EQ(text.value("fileExtensions").toList(), (QVariantList{"txt", "text"}));
    EXPECT_EQ(query.commands, QStringList{"Corvel Professional|writable document types"});
    EXPECT_EQ(query.launches, 1);

    // The second call neither launches nor runs a script.
    EXPECT_EQ(action.typeDescriptions().toList(), types);
    EXPECT_EQ(query.launches, 1);
    EXPECT_EQ(query.commands.size(), 1);
    EXPECT_TRUE(query.logs.isEmpty()) << query.logs.join('\n').toStdString();
}

TEST(CarrackTypeQuery, FailuresLogAndAreAskedAgain)
{
    {
        // No reply means that the script failed. The inner scope restores the handlers before the
        // next fixture installs its own.
        Query query(std::nullopt);
        com_varngroup_CorvelPro_Carrack action;
        EXPECT_FALSE(action.typeDescriptions().isValid());
        ASSERT_EQ(query.logs.size(), 1);
        EXPECT_TRUE(query.logs[0].startsWith(
            "-[com_varngroup_CorvelPro_Carrack typeDescriptions]: Error running script: "));
        EXPECT_TRUE(query.logs[0].contains("Connection is invalid.")) << query.logs[0].toStdString();
        // The log shows the full script, while the executor receives only the command without the
        // tell block around it.
        EXPECT_TRUE(query.logs[0].endsWith("tell application \"Corvel Professional\"\n  writable document types\nend\n"));
        EXPECT_FALSE(action.typeDescriptions().isValid());
        EXPECT_EQ(query.commands.size(), 2); // nothing was cached
    }
    {
        // Here the script succeeds but returns a null descriptor, which is reported with a
        // different message than a failed run.
        Query query(AppleEventDescriptor::nullDescriptor());
        EXPECT_FALSE(com_varngroup_CorvelPro_Carrack().typeDescriptions().isValid());
        EXPECT_EQ(query.logs, QStringList{"-[com_varngroup_CorvelPro_Carrack typeDescriptions]: Query for writable "
                                          "document types returned missing value"});
    }
}

TEST(CarrackTypeQuery, DescriptorsBecomePropertyLists)
{
    QStringList logs;
    // The handler refers to the local list, so the previous one must be put back before this test
    // ends.
    const platform::LogHandler previous = platform::setLogHandler([&logs](const QString &text) { logs << text; });
    // Each of these type codes stands for text and must give the same plain string.
    for (platform::FourCharCode type : {fourCharCode("TEXT"), fourCharCode("cstr"), fourCharCode("encs"),
                                        fourCharCode("pstr"), fourCharCode("sutx"), fourCharCode("ut16"),
                                        fourCharCode("utf8"), fourCharCode("utxt")}) {
        AppleEventDescriptor text(type);
        text.setStringValue("word");
        EXPECT_EQ(_createPropertyListFromAE(text), QVariant("word")) << type;
    }
    // A null descriptor becomes a variant that holds a null pointer, which differs from the
    // invalid variant that stands for a failed query.
    EXPECT_EQ(_createPropertyListFromAE(AppleEventDescriptor::nullDescriptor()).typeId(), QMetaType::Nullptr);

    // A record without user fields is left out of its list, with one log line.
    AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
    list.insertDescriptorAtIndex(AppleEventDescriptor::recordDescriptor(), 0);
    list.insertDescriptorAtIndex(AppleEventDescriptor::descriptorWithString("kept"), 0);
    list.insertDescriptorAtIndex(AppleEventDescriptor(fourCharCode("long")), 0);
    // Of the three items only the string converts; the others are left out without spoiling the
    // list.
    EXPECT_EQ(_createPropertyListFromAE(list), QVariant(QVariantList{"kept"}));
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0], "_createPropertyListFromAE: Ignoring record with missing user record fields");
    // The number is the type code written as hex bytes: 6c, 6f, 6e and 67 are the letters of
    // "long".
    EXPECT_EQ(logs[1], "_createPropertyListFromAE: Unable to convert descriptor with type 0x6c6f6e67 to property "
                       "list represenation");

    // Pairs whose key or value does not convert are dropped; an odd last key too.
    AppleEventDescriptor fields = AppleEventDescriptor::listDescriptor();
    // The list alternates keys and values: "a" with "1" is kept, "b" is dropped because its value
    // does not convert, and "c" has no value at all.
    for (const AppleEventDescriptor &d :
         {AppleEventDescriptor::descriptorWithString("a"), AppleEventDescriptor::descriptorWithString("1"),
          AppleEventDescriptor::descriptorWithString("b"), AppleEventDescriptor(fourCharCode("long")),
          AppleEventDescriptor::descriptorWithString("c")})
        fields.insertDescriptorAtIndex(d, 0);
    AppleEventDescriptor record = AppleEventDescriptor::recordDescriptor();
    // User fields are not stored under their own keywords but as one flat list under this one; a
    // record without it is the ignored case above.
    record.setDescriptorForKeyword(fields, fourCharCode("usrf"));
    const auto dictionary = _createPropertyListFromAE(record).value<platform::PropertyListDictionary>();
    EXPECT_EQ(dictionary.keys(), QStringList{"a"});
    platform::setLogHandler(previous);
}
