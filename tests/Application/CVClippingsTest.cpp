/*
 * Checks how clippings are filed: text on a pasteboard goes through the application controller
 * into an outline in a clippings folder, and the result is read back from the document's item
 * tree. The fixture points the folder, the desktop entry and the clock at values of its own. The
 * preferences and the preference pane are shared by the whole process, so settings are reset
 * around the tests that use it. The remaining tests cover the text of the generated desktop entry
 * and when it is rewritten, the same filing requested over D-Bus, and the pane that lists, adds
 * and removes clipping files.
 */
#include "ApplicationTestSupport.h"

#include "Application/CVClippingsDesktopEntry.h"
#include "Application/CVClippingsService.h"
#include "Application/CVController.h"
#include "Application/CVDocument.h"
#include "Interface/Preferences/CVClippingPreferences.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace apptest;

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// Runs several rounds, because handling one event can post another that a single pass might leave
// queued. It waits for no particular result.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A unique name keeps the text away from the general clipboard and from other tests. The type is
// declared before the string is set, the order that pasteboards of the AppKit kind expect.
platform::Ref<platform::Pasteboard> textPasteboard(const QString &text)
{
    platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({platform::StringPboardType}, nullptr);
    pasteboard->setStringForType(text, platform::StringPboardType);
    return pasteboard;
}

// Reads one level only: the rows directly under the parent, in their order, without grandchildren.
// Comparing the result with a whole list therefore checks count, order and text at once.
QStringList titles(const CVItem *parent)
{
    QStringList result;
    for (const auto &child : parent->children())
        result << child->stringValueForOutlineColumn();
    return result;
}

class ClippingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp and GoogleTest skips the test body, but TearDown
        // still runs, so it has to cope with a controller that was not made yet.
        ASSERT_TRUE(dir.isValid());
        // Before anything reaches for the session bus.
        corvel::test::privateSessionBus();
        auto *controller = new CVDocumentController;
        controller->setShouldCreateUI(false);
        platform::DocumentController::setShared(controller);
        controller->registerDocumentTypes([] { return platform::Ref<platform::Document>(platform::make<CVDocument>()); });
        // Only a path is composed; SetUp does not create the directory.
        folder = dir.filePath(QStringLiteral("Clippings"));
        CVClippingPreferences::setClippingsFolder(folder);
        CVClippingsDesktopEntry::setPath(dir.filePath(QStringLiteral("applications/clippings.desktop")));
        // User defaults outlive a test, so both keys are cleared before and after it. A value left
        // behind would choose the file or the splitting for the next test.
        for (const QString &key : {CVClippingPreferences::DefaultClippingFileNameKey, CVClippingPreferences::SplitClippingsIntoItemsKey})
            defaults().removeObjectForKey(key);
        // Made after the folder and the entry's path are redirected, so that even work done on
        // construction would use the temporary directory.
        appController = std::make_unique<CVController>();
        // The callback reads the member at each call, so a test moves time on simply by assigning
        // to it.
        CVController::setJotClock([this] { return now; });
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture, so it goes first. Documents are closed
        // while the application controller still exists.
        CVController::setJotClock(nullptr);
        CVController::closeAllDocuments();
        appController.reset();
        settle();
        CVClippingPreferences::setClippingsFolder(QString());
        CVClippingsDesktopEntry::setPath(QString());
        for (const QString &key : {CVClippingPreferences::DefaultClippingFileNameKey, CVClippingPreferences::SplitClippingsIntoItemsKey})
            defaults().removeObjectForKey(key);
    }

    // Null when the controller yields no CVDocument for the path, which the damaged-file test
    // expects. Callers that dereference the result at once rely on a clipping having been filed
    // before.
    CVDocument *clippingsDocument(const QString &name = QStringLiteral("Default Clippings"))
    {
        const QString path = folder + u'/' + name + QStringLiteral(".cv3");
        return dynamic_cast<CVDocument *>(appController->documentAtPathLoad(path, false));
    }
    // The name goes in without folder or extension, as a request from outside would give it. The
    // temporary pasteboard lives until the call has returned, which matters because the controller
    // is handed a bare pointer.
    CVController::JotResult jot(const QString &text, const QString &name = QStringLiteral("Default Clippings"))
    {
        return appController->_jotUserData(textPasteboard(text).get(), name);
    }
    // One pane serves the whole process, so it may still show an earlier test's files until
    // updateUI runs.
    CVClippingPreferences *pane() { return CVClippingPreferences::sharedInstance(); }

    QTemporaryDir dir;
    QString folder;
    // A fixed start lets the tests write out the expected titles of time rows, such as 09:15:00.
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(9, 15, 0));
    std::unique_ptr<CVController> appController;
};

// Clippings go under a row for their day and one for their time; a new day
// starts a new day row at the end; one undo takes back a whole clipping.
TEST_F(ClippingsTest, FilingUnderDayAndTimeRows)
{
    ASSERT_EQ(jot(QStringLiteral("first")), CVController::JotResult::Filed);
    // Five minutes change the time but not the date: the second clipping shares the day row and
    // gets its own time row, 09:20:00.
    now = now.addSecs(300);
    ASSERT_EQ(jot(QStringLiteral("second")), CVController::JotResult::Filed);
    CVDocument *document = clippingsDocument();
    ASSERT_NE(document, nullptr);
    CVItem *root = document->outline()->rootItem();
    ASSERT_EQ(root->children().size(), 1);
    CVItem *day = root->children().front().get();
    EXPECT_TRUE(day->isExpanded());
    EXPECT_EQ(titles(day), (QStringList{QStringLiteral("09:15:00"), QStringLiteral("09:20:00")}));
    EXPECT_EQ(titles(day->children().at(0).get()), QStringList{QStringLiteral("first")});
    EXPECT_EQ(titles(day->children().at(1).get()), QStringList{QStringLiteral("second")});

    now = now.addDays(1);
    ASSERT_EQ(jot(QStringLiteral("tomorrow")), CVController::JotResult::Filed);
    ASSERT_EQ(root->children().size(), 2);
    // Only a difference is asked for, so the test does not depend on how dates are written.
    EXPECT_NE(root->children().at(1)->stringValueForOutlineColumn(), day->stringValueForOutlineColumn());

    // The single step has to remove the text, its time row and the new day row together: the root
    // goes from two rows back to one. The raw pointer to the first day stays usable because that
    // row is not touched.
    document->undoManager()->undo();
    EXPECT_EQ(root->children().size(), 1);
    EXPECT_EQ(day->children().size(), 2);
}

// Splitting off: one rich-text row; on: rows as a paste makes them.
TEST_F(ClippingsTest, SplittingDecidesRowsOrOneRichTextRow)
{
    const QString text = QStringLiteral("alpha\nbeta");
    // SetUp removed the preference, so this filing runs with its default, which has to be off.
    ASSERT_EQ(jot(text), CVController::JotResult::Filed);
    CVClippingPreferences::setSplitClippingsIntoItems(true);
    // A minute later the clipping lands under a time row of its own, so both ways of filing the
    // same text can be compared within one day.
    now = now.addSecs(60);
    ASSERT_EQ(jot(text), CVController::JotResult::Filed);
    CVItem *day = clippingsDocument()->outline()->rootItem()->children().front().get();
    ASSERT_EQ(day->children().size(), 2);
    // Unsplit, the line break stays inside the one title; split, the same text gives two rows.
    EXPECT_EQ(titles(day->children().at(0).get()), QStringList{text});
    EXPECT_EQ(titles(day->children().at(1).get()), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
}

// The name comes from outside: only a listed file is reached, nothing is
// made outside the folder, and a damaged file files nothing.
TEST_F(ClippingsTest, RefusesUnknownNamesAndDamagedFiles)
{
    // Tries a climb out of the folder, a plain name that is not listed, an empty name and an
    // absolute path. All have to give the same result.
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("Elsewhere"), QString(), QStringLiteral("/tmp/y")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(jot(QStringLiteral("text"), name), CVController::JotResult::UnknownClippingFile);
    }
    // Seen from the clippings folder, "../x" would end up in the temporary directory itself, so
    // that is where a file would appear if the name were used as a path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.cv3"))));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Elsewhere.cv3")));

    writeFile(folder + QStringLiteral("/Broken.cv3"), "not an outline");
    // Catches any alert the failed opening raises, so the test does not wait for a person.
    AlertRecorder alerts;
    EXPECT_EQ(jot(QStringLiteral("text"), QStringLiteral("Broken")), CVController::JotResult::CannotOpen);
    EXPECT_EQ(clippingsDocument(QStringLiteral("Broken")), nullptr);

    // No type is declared on this pasteboard. The file name is a listed one, so the refusal has to
    // come from the data.
    platform::Ref<platform::Pasteboard> empty = platform::Pasteboard::pasteboardWithUniqueName();
    EXPECT_EQ(appController->_jotUserData(empty.get(), QStringLiteral("Default Clippings")),
              CVController::JotResult::NoUsableType);
}

// Two layers of escaping are at work. An argument with special characters is put in double quotes
// with a backslash before "$" or a quote, and the entry's own string escaping then doubles that
// backslash: a$b becomes "a\$b" and then "a\\$b". A percent sign would start a field code, so it
// is doubled, which needs no quotes. An empty argument is written as a pair of quotes, or it would
// vanish from the command line.
TEST(ClippingsDesktopEntryTest, ExecArgumentsAreQuotedAsTheDesktopAsks)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Plain"), QStringLiteral("Plain")},
        {QStringLiteral("Default Clippings"), QStringLiteral("\"Default Clippings\"")},
        {QStringLiteral("a$b"), QStringLiteral("\"a\\\\$b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\\\"hi\\\\\"\"")},
        {QStringLiteral("100%"), QStringLiteral("100%%")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(CVClippingsDesktopEntry::execArgument(argument), expected) << argument.toStdString();
}

// One file: one action named for Corvel; several: one per file, only the
// default marked; a name with control characters gets none.
TEST(ClippingsDesktopEntryTest, ActionsFollowTheFiles)
{
    const QByteArray templateText = "[Desktop Entry]\nType=Application\nName=Corvel\nExec=corvel\nNoDisplay=true\n";
    const QString one = QString::fromUtf8(CVClippingsDesktopEntry::text(templateText, {QStringLiteral("Default Clippings")},
                                                                       QStringLiteral("Default Clippings"), QStringLiteral("tag"),
                                                                       QStringLiteral("/usr/bin/corvel")));
    EXPECT_TRUE(one.contains(QStringLiteral("Actions=clip-1;\n")));
    EXPECT_TRUE(one.contains(QStringLiteral("Name=Corvel: Add to clippings\n")));
    // The program's path has no special character and stays bare, while the space in the file name
    // calls for quotes.
    EXPECT_TRUE(one.contains(QStringLiteral("Exec=/usr/bin/corvel --clip \"Default Clippings\"\n")));
    EXPECT_TRUE(one.contains(QStringLiteral("X-Corvel-Creation-Tag=tag\n")));

    // The third name holds the control character 0x01, so it gets no action and the numbering ends
    // at clip-2.
    const QString several = QString::fromUtf8(CVClippingsDesktopEntry::text(
        templateText, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("bad\x01name")}, QStringLiteral("B"),
        QStringLiteral("tag"), QStringLiteral("corvel")));
    EXPECT_TRUE(several.contains(QStringLiteral("Actions=clip-1;clip-2;\n")));
    // Either a group header or an empty line may follow, but no key equivalent: A is not the
    // default.
    EXPECT_TRUE(several.contains(QStringLiteral("Name=Add to A\nExec=corvel --clip A\n[")) ||
                several.contains(QStringLiteral("Name=Add to A\nExec=corvel --clip A\n\n")));
    EXPECT_TRUE(several.contains(QStringLiteral("Name=Add to B\nExec=corvel --clip B\nX-Corvel-KeyEquivalent=>\n")));
    EXPECT_EQ(several.count(QStringLiteral("X-Corvel-KeyEquivalent")), 1);
    // Reads back the tag that text() embedded, the value by which the rewriting test tells builds
    // apart.
    EXPECT_EQ(CVClippingsDesktopEntry::creationTagOfText(several.toUtf8()), QStringLiteral("tag"));
}

// The entry is written when missing or written by another build, once; it
// passes the desktop's own validator.
TEST_F(ClippingsTest, DesktopEntryIsRewrittenOnlyForAnotherBuild)
{
    const QString path = CVClippingsDesktopEntry::path();
    pane()->updateUI();
    appController->updateDynamicServices(false);
    ASSERT_TRUE(QFileInfo::exists(path));
    // The validator is optional: where it is not installed this step is left out and the rest of
    // the test still runs.
    if (const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")); !validator.isEmpty()) {
        QProcess run;
        run.start(validator, {path});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    EXPECT_TRUE(written.contains("Name=Corvel: Add to clippings"));

    // The old time is a marker. Any rewrite would replace it with the present, so finding 2020
    // again shows the file was left alone, without waiting for the clock to advance.
    const QDateTime old = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    // ReadWrite keeps the contents, whereas opening with WriteOnly alone would truncate them.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    appController->updateDynamicServices(false);
    EXPECT_EQ(QFileInfo(path).lastModified(), old) << "the same build leaves the entry alone";

    // Only the tag is swapped, so nothing but the tag can prompt the rewrite.
    QByteArray other = written;
    other.replace(CVClippingsDesktopEntry::creationTag().toUtf8(), "another build");
    writeFile(path, other);
    appController->updateDynamicServices(false);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(CVClippingsDesktopEntry::creationTagOfText(again.readAll()), CVClippingsDesktopEntry::creationTag());
    // Replaced whole: readable by the desktop, no scratch file left beside it.
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOther));
    // Hidden files are listed as well, since a scratch file may have a dot name. The filter keeps
    // names that contain the entry's own, and only the entry may be left.
    const QStringList beside = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(beside.filter(QFileInfo(path).fileName()), QStringList{QFileInfo(path).fileName()});
}

// Over the bus: a listed name files the data; a name that would leave the
// folder answers the named error and makes nothing. The call is made without
// blocking, since this process serves it too.
QDBusMessage invoke(const CVClippingsService::TypedData &data, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(CVClippingsService::serviceName, CVClippingsService::objectPath,
                                                      CVClippingsService::interfaceName, QStringLiteral("InvokeService"));
    // The custom data type travels inside a QVariant, which Qt can marshal only when the type is
    // registered with its D-Bus module.
    call << QVariant::fromValue(data) << name;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    // Each turn of the loop can deliver the request to the service or the reply to this call. The
    // limit of 20 seconds ends the loop if no reply comes.
    QDeadlineTimer deadline(20000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Returns at once if the reply is in. After the deadline it blocks until D-Bus gives up, and
    // the reply is then an error message, so callers get something to examine either way.
    pending.waitForFinished();
    return pending.reply();
}

TEST_F(ClippingsTest, InvokeServiceOverTheSessionBus)
{
    // Fails instead of skipping, so a machine without the daemon cannot pass unnoticed.
    if (!corvel::test::privateSessionBus().isValid())
        FAIL() << "no dbus-daemon";
    appController->updateDynamicServices(false);
    const CVClippingsService::TypedData data{{platform::StringPboardType, QByteArray("from the bus")}};
    const QDBusMessage filed = invoke(data, QStringLiteral("Default Clippings"));
    ASSERT_EQ(filed.type(), QDBusMessage::ReplyMessage) << filed.errorMessage().toStdString();
    CVItem *day = clippingsDocument()->outline()->rootItem()->children().front().get();
    EXPECT_EQ(titles(day->children().back().get()), QStringList{QStringLiteral("from the bus")});

    const QDBusMessage outside = invoke(data, QStringLiteral("../x"));
    // What a direct call returns as a JotResult reaches a D-Bus caller as an error name with the
    // same ending.
    EXPECT_EQ(outside.errorName(), QStringLiteral("com.varngroup.Corvel.Error.UnknownClippingFile"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.cv3"))));

    // The file name is valid here, so the refusal has to come from the data type.
    const CVClippingsService::TypedData unknown{{QStringLiteral("x-unknown/type"), QByteArray("?")}};
    EXPECT_EQ(invoke(unknown, QStringLiteral("Default Clippings")).errorName(),
              QStringLiteral("com.varngroup.Corvel.Error.NoUsableType"));
}

TEST_F(ClippingsTest, PaneListsTheFolderWithTheDefaultInBold)
{
    defaults().setStringForKey(QString(), CVClippingPreferences::DefaultClippingFileNameKey);
    EXPECT_EQ(CVClippingPreferences::defaultClippingFileName(), QStringLiteral("Default Clippings"));

    pane()->updateUI();
    EXPECT_EQ(pane()->clippingFileNames(), QStringList{QStringLiteral("Default Clippings")});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Default Clippings.cv3"))) << "listed, made on first use";

    // Alpha.cv3 counts even though its contents are no outline, and so does a directory named
    // Beta.cv3. The text file has the wrong extension and Gamma.cv3 lies one level down, so
    // neither is listed.
    writeFile(folder + QStringLiteral("/Alpha.cv3"), "x");
    QDir().mkpath(folder + QStringLiteral("/Beta.cv3"));
    writeFile(folder + QStringLiteral("/notes.txt"), "x");
    writeFile(folder + QStringLiteral("/sub/Gamma.cv3"), "x");
    // The box itself is not used; it is asked for ahead of updateUI, and the table is read only
    // after both.
    QWidget *box = pane()->controlBox();
    pane()->updateUI();
    EXPECT_EQ(pane()->clippingFileNames(),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Default Clippings")}));
    QListWidget *table = pane()->clippingFilesTableView();
    ASSERT_EQ(table->count(), 3);
    // The names come in alphabetical order, so the default is in row 2 and Alpha, in row 0, has to
    // stay plain.
    EXPECT_FALSE(table->item(0)->font().bold());
    EXPECT_TRUE(table->item(2)->font().bold());
    Q_UNUSED(box);
}

// Removing the default file restores the registered default; adding while
// the panel looks elsewhere makes the file in the clippings folder.
TEST_F(ClippingsTest, PaneRemovesAndAddsFiles)
{
    writeFile(folder + QStringLiteral("/Alpha.cv3"), "x");
    // Making Alpha the default means that its removal has to change the preference as well as the
    // folder.
    defaults().setStringForKey(QStringLiteral("Alpha"), CVClippingPreferences::DefaultClippingFileNameKey);
    pane()->controlBox();
    pane()->updateUI();
    QListWidget *table = pane()->clippingFilesTableView();
    ASSERT_EQ(table->item(0)->text(), QStringLiteral("Alpha"));
    // Removal acts on the table's selection, not on an argument, so the row is selected first.
    table->item(0)->setSelected(true);
    {
        AlertRecorder alerts;
        pane()->removeClippingFile(nullptr);
        settle();
        ASSERT_EQ(alerts.titles.size(), 1);
        EXPECT_EQ(alerts.titles.front(), QStringLiteral("Do you want to remove the clipping file \"Alpha\"?"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Alpha.cv3")));
    EXPECT_EQ(CVClippingPreferences::defaultClippingFileName(), QStringLiteral("Default Clippings"));
    EXPECT_EQ(pane()->clippingFileNames(), QStringList{QStringLiteral("Default Clippings")});

    QTemporaryDir elsewhere;
    // Plays a person who accepts the panel with a path in an unrelated directory. Only the name
    // Recipes is to be kept from that path.
    platform::Panel::setDriver([&](platform::Panel &) -> std::optional<platform::Panel::Answer> {
        return platform::Panel::Answer{platform::Panel::OKButton, {elsewhere.filePath(QStringLiteral("Recipes.cv3"))}, {}};
    });
    pane()->addClippingFile(nullptr);
    settle();
    // The driver holds for the whole process and refers to a local directory object, so it has to
    // be gone before the test returns.
    platform::Panel::setDriver(nullptr);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Recipes.cv3")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("Recipes.cv3"))));
    EXPECT_TRUE(pane()->clippingFileNames().contains(QStringLiteral("Recipes")));
}

} // namespace
