/*
 * Opens outline files of previous versions through the document controller, and checks both what
 * the user is asked and what is left on disk. The fixture puts a copy of a version 5 file in a
 * temporary folder and connects the upgrade code to the document class through a hook. The tests
 * then script the answers to the alerts, and some watch or stop single upgrade steps through a
 * second hook. Both hooks and the prompt setting are static and outlive a test, so set-up puts
 * them in a known state and tear-down clears the hooks.
 */
#include "ApplicationTestSupport.h"

#include "Application/CVDocument.h"
#include "Application/CVLegacyUpgrade.h"
#include "Platform/AppKit/UserPresence.h"
#include "Interface/CVLongOperationIndicator.h"
#include "Interface/CVLongOperationIndicatorView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace apptest;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same. Comparing the result with bytes that are not empty therefore also proves that the file
// exists.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the starting state: Plans.cv2 at the path in legacy, alone in a folder of its own, with
// legacyBytes as the reference for proving that the original, or its backup, is unchanged byte for
// byte.
class LegacyUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = new CVDocumentController;
        platform::DocumentController::setShared(controller);
        controller->registerDocumentTypes([] { return platform::make<CVDocument>(); });
        controller->setShouldCreateUI(false);
        CVDocument::setLegacyUpgradeHook(CVLegacyUpgrade::askAndUpgrade);
        // Two tests turn this off, so it has to be turned on again here for whichever test runs
        // next.
        CVDocument::setPromptOnFileFormatUpgrade(true);
        legacyBytes = fileBytes(qEnvironmentVariable("CORVEL_SOURCE_DIR") +
                                QStringLiteral("/tests/Compatibility/fixtures/version5.plist"));
        // An unset CORVEL_SOURCE_DIR or a missing fixture gives empty bytes. Stopping here keeps
        // the test body from running, where later comparisons could match one empty array with
        // another.
        ASSERT_FALSE(legacyBytes.isEmpty());
        legacy = writeFile(dir.filePath(QStringLiteral("Plans.cv2")), legacyBytes);
    }
    void TearDown() override
    {
        // A step hook may hold references to locals of the test body, which are gone by now, so it
        // must not stay installed.
        CVLegacyUpgrade::setStepHook(nullptr);
        CVDocument::setLegacyUpgradeHook(nullptr);
        // This is a copy, so the loop is not disturbed if closing a document changes the
        // controller's own list.
        const auto documents = controller->documents();
        for (const auto &document : documents)
            document->close();
    }

    CVDocumentController *controller = nullptr;
    QTemporaryDir dir;
    QByteArray legacyBytes;
    QString legacy;
};

TEST_F(LegacyUpgradeTest, UpgradingKeepsTheOriginalAsABackupAndOpensTheNewFile)
{
    AlertRecorder alerts; // "Upgrade"
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(legacy, false);
    ASSERT_NE(document, nullptr) << controller->lastOpenError().toStdString();
    ASSERT_EQ(alerts.titles.size(), 1);
    EXPECT_EQ(alerts.titles.first(), QStringLiteral("Upgrade \"Plans.cv2\" to the Corvel 3 file format?"));
    EXPECT_TRUE(alerts.messages.first().contains(QStringLiteral("\"Plans [backup]\"")));
    // The original survives only under the backup name: the old path must be empty and the new
    // file must stand beside the backup.
    EXPECT_EQ(fileBytes(dir.filePath("Plans [backup].cv2")), legacyBytes);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Plans.cv3")));
    EXPECT_EQ(QFileInfo(document->fileName()).fileName(), QStringLiteral("Plans.cv3"));
    EXPECT_EQ(document->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(static_cast<CVDocument *>(document)->outline()->isEditable());

    // The upgraded file opens as an ordinary native outline.
    document->close();
    // The first document was closed, so this open has to work from what the upgrade wrote and not
    // from the outline it still had in memory.
    platform::Document *reopened = controller->openDocumentWithContentsOfFileDisplay(dir.filePath("Plans.cv3"), false);
    ASSERT_NE(reopened, nullptr) << controller->lastOpenError().toStdString();
    EXPECT_TRUE(static_cast<CVDocument *>(reopened)->outline()->isEditable());
}

// The upgrade runs before the document has a window: the indicator stands on
// its own and names each step, and it is gone when the document opens.
TEST_F(LegacyUpgradeTest, TheUpgradeShowsItsStepsOnTheIndicator)
{
    QStringList titles;
    // The hook is called with the name of each step, and returning true lets the upgrade go on.
    // Every call adds one entry, such as "backup: Backing up original file", or "none" as the
    // title when the indicator is not armed or has no view.
    CVLegacyUpgrade::setStepHook([&](const QString &step) {
        const CVLongOperationIndicator &indicator = CVLongOperationIndicator::shared();
        titles << step + QStringLiteral(": ")
                      + (indicator.isArmed() && indicator.view() ? indicator.view()->title() : QStringLiteral("none"));
        return true;
    });
    AlertRecorder alerts; // "Upgrade"
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(legacy, false);
    ASSERT_NE(document, nullptr) << controller->lastOpenError().toStdString();
    // Four steps share two titles: writing the new file still shows the backup title, and the
    // title changes only when the replace step begins. The list also fixes the order of the steps.
    EXPECT_EQ(titles, QStringList({QStringLiteral("backup: Backing up original file"),
                                   QStringLiteral("write: Backing up original file"),
                                   QStringLiteral("replace: Renaming files"), QStringLiteral("remove: Renaming files")}));
    EXPECT_FALSE(CVLongOperationIndicator::shared().isArmed());
}

TEST_F(LegacyUpgradeTest, AnUpgradedFileAsksAgainAndReadOnlyTouchesNothing)
{
    // The backup alone is enough to bring up the second alert, as there is no Plans.cv3 in the
    // folder. Its bytes differ from the legacy file so that an overwritten backup would show.
    writeFile(dir.filePath("Plans [backup].cv2"), "older backup");
    AlertRecorder alerts;
    int asked = 0;
    // The same return value answers both alerts, but the default button means Upgrade in the first
    // and Open Read-Only in the second.
    platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        alerts.titles << alert.title();
        return ++asked == 1 ? platform::Alert::DefaultReturn   // Upgrade
                            : platform::Alert::DefaultReturn;  // Open Read-Only
    });
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(legacy, false);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(alerts.titles.size(), 2);
    EXPECT_EQ(alerts.titles.at(1), QStringLiteral("The document \"Plans.cv2\" has already been upgraded."));
    EXPECT_EQ(fileBytes(legacy), legacyBytes);
    EXPECT_EQ(fileBytes(dir.filePath("Plans [backup].cv2")), QByteArray("older backup"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Plans.cv3")));
    EXPECT_FALSE(static_cast<CVDocument *>(document)->outline()->isEditable());
}

TEST_F(LegacyUpgradeTest, EveryFailureLeavesTheLegacyFileAsItWas)
{
    for (const char *failing : {"backup", "write", "replace"}) {
        SCOPED_TRACE(failing);
        // The pass before may have left a backup. With it in place the second alert would say that
        // the file has already been upgraded, and the failure alert would not be the one checked.
        // On the first pass there is nothing to remove, which does no harm.
        QFile::remove(dir.filePath("Plans [backup].cv2"));
        // Returning false makes that step fail. With "write", for example, the backup step gets
        // true and goes ahead, and the write step gets false. The pointer is captured by value
        // because the hook outlives this pass of the loop.
        CVLegacyUpgrade::setStepHook([failing](const QString &step) { return step != QLatin1String(failing); });
        AlertRecorder alerts;
        int asked = 0;
        platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
            alerts.titles << alert.title();
            alerts.messages << alert.message();
            // Upgrade, then Cancel in the failure alert.
            return ++asked == 1 ? platform::Alert::DefaultReturn : platform::Alert::AlternateReturn;
        });
        EXPECT_EQ(controller->openDocumentWithContentsOfFileDisplayReportingErrors(legacy, false, false), nullptr);
        ASSERT_EQ(alerts.titles.size(), 2);
        // A failed backup has to name the full path it could not write, while the two later steps
        // share one general title.
        if (QLatin1String(failing) == QLatin1String("backup"))
            EXPECT_TRUE(alerts.messages.at(1).contains(dir.filePath("Plans [backup].cv2")));
        else
            EXPECT_EQ(alerts.titles.at(1), QStringLiteral("The new version of this document could not be saved."));
        EXPECT_EQ(fileBytes(legacy), legacyBytes);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Plans.cv3")));
        EXPECT_TRUE(controller->documents().empty());
        // Hidden files are listed too, since a half-written new version could stand under a name
        // that starts with a dot.
        const QStringList leftovers = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : leftovers)
            EXPECT_FALSE(name.contains(QLatin1String("upgrading"))) << name.toStdString();
    }
}

TEST_F(LegacyUpgradeTest, WithoutThePromptLegacyFilesOpenReadOnly)
{
    // With the prompt off no question is asked, and the file opens straight away without being
    // upgraded.
    CVDocument::setPromptOnFileFormatUpgrade(false);
    AlertRecorder alerts;
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(legacy, false);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(alerts.titles.isEmpty());
    EXPECT_FALSE(static_cast<CVDocument *>(document)->outline()->isEditable());
    EXPECT_EQ(fileBytes(legacy), legacyBytes);
}

} // namespace

namespace {

// The reader answers whether a file was older than the latest version, not
// whether it read: files of the latest version must open too.
TEST_F(LegacyUpgradeTest, FilesOfTheLatestPreviousVersionOpen)
{
    // Turning the prompt off leaves the upgrade out, so the result depends on reading the version
    // 6 file alone.
    CVDocument::setPromptOnFileFormatUpgrade(false);
    const QString latest = writeFile(
        dir.filePath(QStringLiteral("Latest.cv2")),
        fileBytes(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Compatibility/fixtures/version6.plist")));
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(latest, false);
    ASSERT_NE(document, nullptr) << controller->lastOpenError().toStdString();
    // A document that opened but read nothing would pass the null check, so the content is checked
    // as well.
    EXPECT_TRUE(static_cast<CVDocument *>(document)->outline()->rootItem()->hasChildren());
}

} // namespace

namespace {

// What a person reads must hold no name of the program's own types or classes.
QString internalNameIn(const QString &text)
{
    // The first branch needs a prefix at the start of a word, then a capital and at least one more
    // letter: "CVOutlineDocumentType" matches as a whole, while "CV files" does not. The word
    // boundary belongs to that branch only, so the other two match anywhere. Case counts, so a
    // file name ending in ".cv2" is not taken for a type name.
    static const QRegularExpression internal(QStringLiteral("\\b(NS|CV|VF|VS|VA)[A-Z][A-Za-z]+|DocumentType|cannot write"));
    const QRegularExpressionMatch match = internal.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

// A previous version's file this version refuses said it did "not appear to
// be a valid CVOutlineDocumentType file" and asked for a bug report, while
// the real reason went only to the log.
TEST_F(LegacyUpgradeTest, ARefusedFileSaysWhyInPlainWords)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *says;
    };
    // Each entry is refused for one reason only. Odd.cv2 carries version 6, which is accepted, so
    // that its unknown column type is what stops it, and Damaged.cv2 breaks off inside an open
    // list.
    const Case cases[] = {
        {"Ancient.cv2", "{ Version = 0; }", "created with a very old version of Corvel"},
        {"Future.cv2", "{ Version = 7; Columns = (); }", "created with a newer version of Corvel that uses file version 7"},
        {"Odd.cv2", "{ Version = 6; Columns = ({ Identifier = a; Type = spreadsheet; }); \"Root Item\" = { Children = (); }; }",
         "a column of a kind this version of Corvel does not know (\"spreadsheet\")"},
        {"Damaged.cv2", "{ Version = 6; Columns = (", "damaged or is not an outline of a previous version of Corvel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(dir.filePath(QString::fromLatin1(c.name)), c.bytes);
        AlertRecorder alerts;
        EXPECT_EQ(controller->openDocumentWithContentsOfFileDisplay(file, false), nullptr);
        // The upgrade prompt is on here, so a single alert also shows that a file which cannot be
        // read is refused without the user first being asked to upgrade it.
        ASSERT_EQ(alerts.titles.size(), 1) << alerts.titles.join(u'|').toStdString();
        EXPECT_EQ(alerts.titles.first(), QStringLiteral("The document \"%1\" could not be opened.").arg(QLatin1String(c.name)));
        EXPECT_EQ(alerts.windowTitles.first(), QLatin1String(c.name));
        const QString message = alerts.messages.first();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        for (const char *unwanted : {"does not appear to be a valid", "file a bug"})
            EXPECT_FALSE(message.contains(QLatin1String(unwanted))) << message.toStdString();
        EXPECT_TRUE(internalNameIn(message + alerts.titles.first()).isEmpty()) << message.toStdString();
        EXPECT_EQ(fileBytes(file), c.bytes) << "a refused file is left as it was";
    }
}

// An upgrade over an earlier one that became a package: a file cannot be
// renamed over a folder, so "The new version of this document could not be
// saved." was all a user got.
TEST_F(LegacyUpgradeTest, UpgradingAgainReplacesAnEarlierUpgradeOfEitherForm)
{
    for (const bool earlierWasPackage : {true, false}) {
        SCOPED_TRACE(earlierWasPackage ? "package" : "flat");
        const QString upgraded = dir.filePath(QStringLiteral("Plans.cv3"));
        // Plans.cv3 may be left from the pass before as a folder or as a flat file. One call
        // handles each form, and the one that does not fit does nothing.
        QDir(upgraded).removeRecursively();
        QFile::remove(upgraded);
        // Writing a file below Plans.cv3 makes Plans.cv3 itself a folder, which is the package
        // form.
        if (earlierWasPackage)
            writeFile(upgraded + QStringLiteral("/contents.xml"), "an earlier upgrade");
        else
            writeFile(upgraded, "an earlier upgrade");
        // A successful upgrade removes the legacy file, so the second pass needs it written again.
        writeFile(legacy, legacyBytes);
        AlertRecorder alerts;
        int asked = 0;
        platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
            alerts.titles << alert.title();
            // Upgrade, then Upgrade again over the earlier one.
            return ++asked == 1 ? platform::Alert::DefaultReturn : platform::Alert::AlternateReturn;
        });
        platform::Document *document = controller->openDocumentWithContentsOfFileDisplayReportingErrors(legacy, false, false);
        ASSERT_NE(document, nullptr) << alerts.titles.join(u'|').toStdString();
        EXPECT_EQ(alerts.titles.size(), 2) << alerts.titles.join(u'|').toStdString();
        EXPECT_EQ(document->fileName(), upgraded);
        EXPECT_FALSE(QFileInfo::exists(legacy));
        EXPECT_EQ(fileBytes(dir.filePath("Plans [backup].cv2")), legacyBytes);
        // The new version stands where the earlier one stood, and reads back.
        document->close();
        platform::Document *reopened = controller->openDocumentWithContentsOfFileDisplay(upgraded, false);
        ASSERT_NE(reopened, nullptr) << controller->lastOpenError().toStdString();
        // The placeholder text of the earlier upgrade holds no outline, so finding children proves
        // that the new version replaced it.
        EXPECT_TRUE(static_cast<CVDocument *>(reopened)->outline()->rootItem()->hasChildren());
        reopened->close();
        // Folders are listed as well as files, because an earlier package that was moved aside
        // would be a folder. The entries "." and ".." must be left out, as they would fail the
        // check on names that start with a dot.
        const QStringList leftovers = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : leftovers)
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        // Without this the second pass would start with a backup as well as an earlier upgrade,
        // and the two passes would no longer differ only in the form of Plans.cv3.
        QFile::remove(dir.filePath("Plans [backup].cv2"));
    }
}

// A script opening a previous version's file found it upgraded on disk:
// nobody was there to answer, and the default answer was "Upgrade".
TEST_F(LegacyUpgradeTest, WithNobodyToAskTheFileOnlyOpensReadOnly)
{
    AlertRecorder alerts; // would answer "Upgrade"
    platform::setUserAbsent(true);
    platform::Document *document = controller->openDocumentWithContentsOfFileDisplay(legacy, false);
    // The flag is global, so it is reset before the first assertion, which could leave the test
    // early and keep it set for later tests.
    platform::setUserAbsent(false);
    ASSERT_NE(document, nullptr);
    // The question must not be raised at all. An alert that was shown and answered by default
    // would have upgraded the file.
    EXPECT_TRUE(alerts.titles.isEmpty()) << alerts.titles.join(u'|').toStdString();
    EXPECT_FALSE(static_cast<CVDocument *>(document)->outline()->isEditable());
    EXPECT_EQ(fileBytes(legacy), legacyBytes);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Plans.cv3")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Plans [backup].cv2")));
}

} // namespace
