/*
 * Checks how the document controller recognises file types, finds templates, picks the default one
 * and opens templates as new documents. It also covers when Save All is enabled and how untitled
 * documents are named. The tests write small files into the personal templates folder or a
 * temporary one, call the controller, and look at the returned document, the lists of paths or the
 * captured log. The folder and the user defaults outlive a single test, so the fixture empties the
 * folder and clears the chosen default before each one.
 */
#include "ApplicationTestSupport.h"

#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace apptest;

namespace {

class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = installController();
        // The documents are opened without windows; the tests need only the document objects.
        controller->setShouldCreateUI(false);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVDefaultDocumentTemplate"));
        personal = controller->personalTemplatesFolderPathCreateIfNecessary(true);
        // Removed and made anew, so a template left by an earlier run cannot show up in the lists
        // or be taken as the default.
        QDir(personal).removeRecursively();
        QDir().mkpath(personal);
    }
    void TearDown() override
    {
        // Plain auto makes a copy of the list, so closing a document cannot disturb the loop if it
        // changes the controller's own list. The shared controller is asked because a test may
        // have replaced the one from SetUp.
        const auto documents = platform::DocumentController::shared()->documents();
        for (const auto &document : documents)
            document->close();
        QDir(personal).removeRecursively();
    }

    CVDocumentController *controller = nullptr;
    QString personal;
};

TEST_F(TemplatesTest, FilesAreTypedByTheirCodeBeforeTheirExtension)
{
    QTemporaryDir dir;
    // A code of 0 means none is written. A known code wins over the extension, so "coded.cv3"
    // counts as a template; an unknown code falls back to the extension. A file that neither
    // identifies gets an empty type.
    struct Case {
        const char *name;
        quint32 code;
        QString expected;
    } cases[] = {
        {"plain.cv3", 0, CVXMLDocumentType},
        {"plain.cv3template", 0, CVXMLTemplateDocumentType},
        {"noextension", CVDocumentController::hfsTypeCodeForType(CVXMLTemplateDocumentType), CVXMLTemplateDocumentType},
        {"coded.cv3", CVDocumentController::hfsTypeCodeForType(CVXMLTemplateDocumentType), CVXMLTemplateDocumentType},
        {"unknowncode.cv3", 0x41424344, CVXMLDocumentType},
        {"other.txt", 0, NSStringPboardType},
        {"other.xyz", 0, QString()},
        {"noextension-nocode", 0, QString()},
    };
    for (const Case &c : cases) {
        const QString path = writeFile(dir.filePath(QString::fromLatin1(c.name)), "x");
        if (c.code) {
            QVariantMap attributes{{platform::FileWrapper::FileHFSTypeCode, c.code}};
            platform::FileManager::changeFileAttributesAtPath(attributes, path);
            // Reads the code back, because a file system without extended attributes would lose it
            // and the case would fail for the wrong reason. The skip ends the whole test,
            // including the cases still to come.
            if (platform::FileManager::hfsTypeCodeOfFile(path).value_or(0) != c.code)
                GTEST_SKIP() << "this file system keeps no extended attributes";
        }
        EXPECT_EQ(controller->documentTypeForFile(path), c.expected) << c.name;
    }
}

TEST_F(TemplatesTest, NestedFoldersAndLinksCountAndALinkCycleEnds)
{
    writeFile(personal + "/Report.cv3template", "report");
    writeFile(personal + "/Work/Deep/Plan.cv3", "plan");
    writeFile(personal + "/Work/notes.txt", "not a template");
    QTemporaryDir elsewhere;
    // Lives outside the templates folder and is reachable only through the link made next.
    const QString outside = writeFile(elsewhere.filePath("Linked.cv3template"), "linked");
    ASSERT_TRUE(QFile::link(outside, personal + "/Linked.cv3template"));
    // A folder that links back to its parent would recurse without end.
    ASSERT_TRUE(QFile::link(personal + "/Work", personal + "/Work/Deep/Loop"));

    const QStringList templates = controller->_eligibleDocumentTemplatesAtPaths({personal});
    QStringList names;
    for (const QString &path : templates)
        names << QFileInfo(path).fileName();
    // Sorted so that the order of the search does not matter. The exact comparison also shows that
    // Plan.cv3 is listed once, though the loop link leads to it again, and that notes.txt is left
    // out.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Linked.cv3template", "Plan.cv3", "Report.cv3template"}));
}

TEST_F(TemplatesTest, AMissingChosenDefaultListsTheBuiltInOneAndSkipsTheFolders)
{
    LogCapture log;
    writeFile(personal + "/Default.cv3template", "mine");
    platform::UserDefaults::standardUserDefaults().setStringForKey(QStringLiteral("/nonexistent/Mine.cv3template"),
                                                                   QStringLiteral("CVDefaultDocumentTemplate"));
    // A chosen template that is missing gives an empty path and a log line. It does not fall back
    // to the personal Default.cv3template, which does exist here.
    EXPECT_TRUE(controller->_defaultDocumentTemplatePath().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Default template not found: /nonexistent/Mine.cv3template")));
    const QString builtIn = controller->_builtInDefaultTemplatePath();
    ASSERT_FALSE(builtIn.isEmpty());
    EXPECT_TRUE(controller->availableDocumentTemplates().contains(builtIn));
    // Unlike the underscored method above, this one never comes back empty here: it falls back to
    // the built-in template.
    EXPECT_EQ(controller->defaultDocumentTemplatePath(), builtIn);

    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVDefaultDocumentTemplate"));
    // With no choice stored, the personal Default.cv3template is found by its name, and the
    // built-in one drops out of the list.
    EXPECT_EQ(controller->_defaultDocumentTemplatePath(), personal + "/Default.cv3template");
    EXPECT_FALSE(controller->availableDocumentTemplates().contains(builtIn));
}

TEST_F(TemplatesTest, ATemplateOpensAsAnUntitledOutline)
{
    const QString path = writeFile(personal + "/Report.cv3template", "report content");
    platform::Document *document = controller->openUntitledDocumentWithContentsOfFileDisplay(path, false);
    ASSERT_NE(document, nullptr);
    // The new document has the template's contents but neither its path nor its template type, so
    // it is not tied to the template file.
    EXPECT_TRUE(document->fileName().isEmpty());
    EXPECT_EQ(document->fileType(), CVXMLDocumentType);
    // The cast relies on the controller creating BytesDocument objects.
    EXPECT_EQ(static_cast<BytesDocument *>(document)->bytes, QByteArray("report content"));

    LogCapture log;
    const QString bad = writeFile(personal + "/Broken.cv3template", "bad");
    EXPECT_EQ(controller->openUntitledDocumentWithContentsOfFileDisplay(bad, false), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to read from file")));
    // Only the first document is listed; the one that failed to load was not kept.
    EXPECT_EQ(controller->documents().size(), 1u);
}

TEST_F(TemplatesTest, OpeningTheDefaultTemplateCopiesTheBuiltInOneOnce)
{
    platform::Document *document = controller->openDefaultTemplate();
    ASSERT_NE(document, nullptr) << controller->lastOpenError().toStdString();
    const QString copy = personal + "/Default.cv3template";
    // SetUp left the folder empty, so this file can only come from the call above.
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The canonical path is compared because the folder may be reached through a symbolic link.
    EXPECT_EQ(document->fileName(), QFileInfo(copy).canonicalFilePath());
    // The template itself is edited, not an untitled copy.
    EXPECT_EQ(document->fileType(), CVXMLTemplateDocumentType);
}

// Tests run as root, who reads every file: a folder in the template's place
// stands for a Default that exists but cannot be read.
TEST_F(TemplatesTest, ADefaultThatCannotBeReadIsNeverOverwritten)
{
    LogCapture log;
    const QString blocked = personal + "/Default.cv3template";
    // Writing a file below this path makes Default.cv3template a folder.
    writeFile(blocked + "/inside.txt", "keep me");
    EXPECT_EQ(controller->openDefaultTemplate(), nullptr);
    EXPECT_FALSE(controller->lastOpenError().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping default template because it's not readable")));
    QFile inside(blocked + "/inside.txt");
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    // The file inside is unchanged, so the failed open did not replace the folder with a copy of
    // the built-in template.
    EXPECT_EQ(inside.readAll(), QByteArray("keep me"));
}

TEST_F(TemplatesTest, SaveAllIsOnlyForEditedDocumentsThatAreNotSynchronised)
{
    struct SyncController : CVDocumentController {
        // Reports every document as synchronised, so the last check differs from the earlier one
        // in that respect only.
        bool isSynchronizedDocument(platform::Document *) const override { return true; }
    };
    QTemporaryDir dir;
    platform::Document *document =
        controller->openDocumentWithContentsOfFileDisplay(writeFile(dir.filePath("a.cv3"), "a"), false);
    ASSERT_NE(document, nullptr);
    platform::UserInterfaceItem *item = nullptr;
    struct Item : platform::UserInterfaceItem {
        // The interface has to return a sender object, so the item carries a plain one of its own.
        QObject object;
        QObject *senderObject() override { return &object; }
    } saveAll;
    saveAll.setAction(QStringLiteral("saveAllDocuments:"));
    item = &saveAll;
    // The document is open but unedited, so the command is off until the change count goes up.
    EXPECT_FALSE(controller->validateUserInterfaceItem(*item));
    document->updateChangeCount(platform::Document::ChangeDone);
    EXPECT_TRUE(controller->validateUserInterfaceItem(*item));

    auto *sync = new SyncController;
    // The new controller starts without the fixture's setup, so its document factory is registered
    // and its windows are turned off before it opens anything. TearDown closes its document
    // through the shared controller.
    platform::DocumentController::setShared(sync);
    sync->registerDocumentTypes([] { return platform::make<BytesDocument>(); });
    sync->setShouldCreateUI(false);
    platform::Document *synced =
        sync->openDocumentWithContentsOfFileDisplay(writeFile(dir.filePath("b.cv3"), "b"), false);
    ASSERT_NE(synced, nullptr);
    synced->updateChangeCount(platform::Document::ChangeDone);
    // This document is edited as well, yet the command stays off because it is synchronised.
    EXPECT_FALSE(sync->validateUserInterfaceItem(*item));
}

// Every untitled document made from a template was called "Untitled".
TEST_F(TemplatesTest, UntitledDocumentsFromTemplatesAreNumbered)
{
    QStringList names;
    // The documents stay open through the loop, so each name has to differ from those before it.
    // The first carries no number.
    for (int i = 0; i < 3; ++i) {
        platform::Document *document = controller->openUntitledDocumentOfTypeDisplay(CVXMLDocumentType, false);
        ASSERT_TRUE(document);
        names << document->displayName();
    }
    const QString templ = writeFile(personal + "/Agenda.cv3template", "agenda");
    platform::Document *fromTemplate = controller->openUntitledDocumentWithContentsOfFileDisplay(templ, false);
    ASSERT_TRUE(fromTemplate);
    names << fromTemplate->displayName();
    // The document made from a template continues the same count as the plain ones and does not
    // take the name "Agenda".
    EXPECT_EQ(names, (QStringList{"Untitled", "Untitled 2", "Untitled 3", "Untitled 4"}));
}

} // namespace
