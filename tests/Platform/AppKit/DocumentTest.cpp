/*
 * Runs documents, their controller, windows and panels through whole user actions against real
 * files in a temporary folder. Panels and alerts are answered by process-wide driver hooks from
 * queues, which a test fills before it triggers the action. The document tests share a fixture
 * that installs a new shared DocumentController for each test and takes it away afterwards; the
 * SavePanel and Panels tests work on panels directly. The edited state follows steps in the undo
 * manager, so test edits register their own undo and close the grouping at once.
 */
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/SavePanel.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/AppKit/WindowsMenu.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QMainWindow>
#include <QAbstractFileIconProvider>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {

const QString TextType = QStringLiteral("Test Text");
const QString PackageType = QStringLiteral("Test Package");

// A document of one line of text, flat (".tdoc") or as a package (".tpkg/").
class TextDocument : public Document {
public:
    // The starting text of each new document; tests that undo everything or save without an edit
    // expect to find it again.
    QByteArray text = "hello";

    Ref<FileWrapper> fileWrapperRepresentationOfType(const QString &type) override
    {
        if (type == PackageType) {
            // The package holds one child under a fixed name, which loadFileWrapperRepresentation
            // looks up again. Both places must use the same name.
            auto package = FileWrapper::createDirectoryWithFileWrappers();
            package->addRegularFileWithContentsPreferredFilename(text, QStringLiteral("contents.txt"));
            return package;
        }
        return Document::fileWrapperRepresentationOfType(type);
    }
    QByteArray dataRepresentationOfType(const QString &) override { return text; }
    // Another program's write that lands once the save has looked at the file.
    std::function<void()> whileWriting;
    bool writeToFile(const QString &path, const QString &type, const QString &original, SaveOperation operation) override
    {
        // The hook is emptied before it is called, so it disturbs one write and later saves of the
        // same document go through untouched. It must run before the base class writes, since that
        // is where the other program's change has to land.
        if (whileWriting)
            std::exchange(whileWriting, nullptr)();
        return Document::writeToFile(path, type, original, operation);
    }
    bool loadFileWrapperRepresentation(FileWrapper *wrapper, const QString &type) override
    {
        if (wrapper->isDirectory()) {
            // A name that is not in the map gives an empty Ref, so a package without contents.txt
            // fails to load before text is touched.
            FileWrapper *contents = wrapper->fileWrappers().value(QStringLiteral("contents.txt")).get();
            if (!contents)
                return false;
            text = contents->regularFileContents();
            return true;
        }
        return Document::loadFileWrapperRepresentation(wrapper, type);
    }
    bool loadDataRepresentation(const QByteArray &data, const QString &) override
    {
        // Content beginning with "bad" is how a test asks for a failed read. The message set here
        // is the one the controller later reports as its last open error.
        if (data.startsWith("bad")) {
            setLastError(QStringLiteral("The text is damaged."));
            return false;
        }
        text = data;
        return true;
    }
    // Registers its own inverse, so undo and redo both run through here. Editing "hello" to "one"
    // registers edit("hello"); when undo calls that, it registers edit("one"), which becomes the
    // redo step. The old text is captured by value because the member is overwritten right after.
    void edit(const QByteArray &newText)
    {
        const QByteArray old = text;
        undoManager()->registerUndo(this, [old](TextDocument &d) { d.edit(old); });
        text = newText;
        // Closes the grouping now instead of waiting for the event loop, so that two edits in a
        // row are two undo steps.
        UndoManager::endTopLevelGroupings();
    }
};

// The scripted user: answers panels and alerts from queues, and records what it saw.
struct ScriptedUser {
    QList<Panel::Answer> panelAnswers;
    QList<int> alertAnswers;
    QStringList alertTitles;
    QStringList panelKinds;
    QString lastRequiredType;

    ScriptedUser()
    {
        Panel::setDriver([this](Panel &panel) -> std::optional<Panel::Answer> {
            if (auto *save = qobject_cast<SavePanel *>(&panel)) {
                panelKinds << QStringLiteral("save");
                lastRequiredType = save->requiredFileType();
            } else {
                panelKinds << QStringLiteral("open");
            }
            // With no answer queued the panel counts as cancelled, so a test that expects a
            // cancelled panel simply queues nothing.
            if (panelAnswers.isEmpty())
                return Panel::Answer{Panel::CancelButton, {}, {}};
            return panelAnswers.takeFirst();
        });
        Alert::setDriver([this](const Alert &alert) -> std::optional<int> {
            alertTitles << alert.title();
            // What the default button does depends on the alert: it saves when an edited document
            // closes, but cancels when the file was changed by another program. Tests that rely on
            // the empty queue must know which alert they meet.
            return alertAnswers.isEmpty() ? Alert::DefaultReturn : alertAnswers.takeFirst();
        });
    }
    ~ScriptedUser()
    {
        Panel::setDriver(nullptr);
        Alert::setDriver(nullptr);
    }
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto *controller = new DocumentController;
        // With the interface off, documents opened through the controller need no window; tests
        // about windows make their own WindowController.
        controller->setShouldCreateUI(false);
        for (const auto &[name, extension, package] :
             {std::tuple{TextType, QStringLiteral("tdoc"), false}, std::tuple{PackageType, QStringLiteral("tpkg"), true}}) {
            DocumentType type;
            type.name = name;
            type.extensions = {extension};
            type.isNative = true;
            type.isPackage = package;
            // The factory makes TextDocument for both types, which is what allows the static_cast
            // in newDocument().
            type.factory = [] { return Ref<Document>(make<TextDocument>()); };
            controller->registerDocumentType(type);
        }
        DocumentController::setShared(controller);
    }
    void TearDown() override { DocumentController::setShared(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        // The marker tells a file that cannot be opened from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void writeFile(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The pointer is borrowed. The shared controller's list holds a Ref to the document, so once
    // the document has closed, do not use the pointer unless something else keeps a Ref.
    TextDocument *newDocument(const QString &type = TextType)
    {
        return static_cast<TextDocument *>(DocumentController::shared()->openUntitledDocumentOfTypeDisplay(type, false));
    }

    // Members are destroyed in reverse order, so the drivers in user are cleared before the folder
    // is deleted. TearDown runs before either, while the drivers still answer.
    QTemporaryDir dir;
    ScriptedUser user;
};

TEST_F(DocumentTest, EditedStateFollowsTheUndoManagersSteps)
{
    TextDocument *doc = newDocument();
    EXPECT_FALSE(doc->isDocumentEdited());
    doc->edit("one");
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->undoManager()->undo();
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->text, "hello");
    doc->undoManager()->redo();
    EXPECT_TRUE(doc->isDocumentEdited());
    // The saved state is now the one with "one" in it, so the undo that follows moves away from
    // it, although it leads back to the text the document started with.
    doc->updateChangeCount(Document::ChangeCleared);
    doc->undoManager()->undo();
    EXPECT_TRUE(doc->isDocumentEdited()) << "undoing past the saved state edits again";
}

// Steps removed without being undone: a helper's typing that changed nothing
// of the document keeps the saved state in reach; steps that may have changed
// it never lead back to a state that only looks like the saved one.
TEST_F(DocumentTest, StepsRemovedWithoutBeingUndoneKeepTheEditedStateTrue)
{
    // It serves only as a target for undo steps that are not the document's own. It must outlive
    // the loop, because each round registers a step against it.
    auto helper = make<TextDocument>(); // the field editor's text
    using Removed = UndoManager::RemovedActions;
    struct Case {
        const char *name;
        bool editFirst;      // a change of the document before the helper's step
        bool saveBetween;    // saved after the helper's step, before it goes
        Removed removed;
        bool editedAfter;    // once the helper's steps went
        bool editedUndone;   // then the document's own change undone
    };
    // Take the third row: edit, typing, save, then the typing is removed. The text is still what
    // was saved, so the document is unedited, and undoing its own change then moves away from the
    // save. In the fourth row the removed step may have altered the text, so even undoing
    // everything else does not bring the saved state back.
    const Case cases[] = {
        {"only the helper's typing", false, false, Removed::ChangedNothing, false, false},
        {"a change, then the typing", true, false, Removed::ChangedNothing, true, false},
        {"saved while the typing was there", true, true, Removed::ChangedNothing, false, true},
        {"a change, then a step that changed it too", true, false, Removed::MayHaveChanged, true, true},
        {"unedited, a step that changed something goes", false, true, Removed::MayHaveChanged, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextDocument *doc = newDocument();
        if (c.editFirst)
            doc->edit("changed");
        doc->undoManager()->registerUndo(helper.get(), [](TextDocument &) {});
        UndoManager::endTopLevelGroupings();
        // The helper's step changes no text and still marks the document edited, because steps are
        // counted and contents are not compared.
        EXPECT_TRUE(doc->isDocumentEdited());
        if (c.saveBetween)
            doc->updateChangeCount(Document::ChangeCleared);
        doc->undoManager()->removeAllActionsWithTarget(helper.get(), c.removed);
        EXPECT_EQ(doc->isDocumentEdited(), c.editedAfter);
        // Rows without a first edit have no step left here, so editedUndone is compared only for
        // the rows with one.
        if (doc->undoManager()->canUndo()) {
            doc->undoManager()->undo();
            EXPECT_EQ(doc->isDocumentEdited(), c.editedUndone) << "the document's own change undone";
        }
        doc->close();
    }
    // Everything removed from an edited document leaves it edited, from an
    // unedited one unedited.
    for (bool edited : {true, false}) {
        TextDocument *doc = newDocument();
        doc->edit("changed");
        if (!edited)
            doc->updateChangeCount(Document::ChangeCleared);
        // Clearing the history must not move the document towards or away from its saved state;
        // the edit after it has to count as a change in both rounds.
        doc->undoManager()->removeAllActions();
        EXPECT_EQ(doc->isDocumentEdited(), edited);
        doc->edit("again");
        EXPECT_TRUE(doc->isDocumentEdited());
        doc->close();
    }
}

// Steps dropped beyond the undo limit keep the state below the oldest one named.
TEST_F(DocumentTest, UndoingDownToTheLimitComesBackToTheSavedState)
{
    TextDocument *doc = newDocument();
    // Three edits against a limit of two drop the oldest step, the one from "hello" to "one". Two
    // undos then go from "three" to "two" to "one", the text that was marked as saved.
    doc->undoManager()->setLevelsOfUndo(2);
    doc->edit("one");
    doc->updateChangeCount(Document::ChangeCleared);
    doc->edit("two");
    doc->edit("three");
    EXPECT_EQ(doc->undoManager()->undoCount(), 2);
    doc->undoManager()->undo();
    doc->undoManager()->undo();
    EXPECT_EQ(doc->text, "one");
    EXPECT_FALSE(doc->isDocumentEdited());
    doc->close();
}

TEST_F(DocumentTest, SavingAnUntitledDocumentAsksForANameAndAddsTheExtension)
{
    TextDocument *doc = newDocument();
    doc->edit("plans");
    EXPECT_EQ(doc->displayName(), QStringLiteral("Untitled"));
    // The answer carries a typed name and no path, as if the user had typed into the name field.
    // The save resolves it against the working directory and adds the extension: "Plans" becomes
    // Plans.tdoc there.
    user.panelAnswers << Panel::Answer{Panel::OKButton, {}, QStringLiteral("Plans")};
    bool saved = false;
    const QString expected = QDir(QDir::currentPath()).absoluteFilePath(QStringLiteral("Plans.tdoc"));
    // The target lies outside the temporary folder, so a file left by an earlier run has to go
    // first, or it could pass for the result of this save. It is removed by hand again afterwards
    // for the same reason.
    QFile::remove(expected);
    doc->saveDocumentWithDelegate([&](Document *, bool ok) { saved = ok; });
    EXPECT_EQ(user.panelKinds, QStringList{"save"});
    EXPECT_EQ(user.lastRequiredType, QStringLiteral("tdoc"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(doc->fileName(), expected);
    EXPECT_EQ(contents(expected), "plans");
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(DocumentController::shared()->recentDocumentFileNames().value(0), expected);
    QFile::remove(expected);

    // A cancelled panel saves nothing and keeps the document edited.
    TextDocument *other = newDocument();
    other->edit("x");
    // Starts as true, so the false checked below can only come from the callback. No panel answer
    // is queued, which cancels the panel.
    saved = true;
    other->saveDocumentWithDelegate([&](Document *, bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(other->isDocumentEdited());
    // The first document has been saved under a name of its own by now, yet the numbering of
    // untitled ones goes on.
    EXPECT_EQ(other->displayName(), QStringLiteral("Untitled 2"));
}

TEST_F(DocumentTest, SaveToKeepsNameAndEditedState)
{
    TextDocument *doc = newDocument();
    writeFile(path("a.tdoc"), "hello");
    // Only the name is set and nothing is read; text and file agree because both hold "hello".
    doc->setFileName(path("a.tdoc"));
    doc->edit("changed");
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("copy.tdoc")}, {}};
    doc->saveDocumentTo(nullptr);
    EXPECT_EQ(contents(path("copy.tdoc")), "changed");
    EXPECT_EQ(contents(path("a.tdoc")), "hello");
    EXPECT_EQ(doc->fileName(), path("a.tdoc"));
    EXPECT_TRUE(doc->isDocumentEdited());

    // Save As moves the document to the new name.
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("moved.tdoc")}, {}};
    doc->saveDocumentAs(nullptr);
    EXPECT_EQ(doc->fileName(), path("moved.tdoc"));
    EXPECT_FALSE(doc->isDocumentEdited());
}

// Save To onto the document's own file writes over it as Save does: a change
// another program makes meanwhile stays, and what Save To wrote is Corvel's own.
TEST_F(DocumentTest, SaveToOntoItsOwnFileComparesItAsSaveDoes)
{
    TextDocument *doc = newDocument();
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("a.tdoc")}, {}};
    doc->saveDocument(nullptr);
    ASSERT_EQ(contents(path("a.tdoc")), "hello");

    doc->edit("exported");
    // The other program's bytes arrive after the save has begun and before the base class writes.
    // The save must notice them, keep "theirs" in the file and give the reason in lastError().
    doc->whileWriting = [this] { writeFile(path("a.tdoc"), "theirs"); };
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("a.tdoc")}, {}};
    doc->saveDocumentTo(nullptr);
    EXPECT_EQ(contents(path("a.tdoc")), "theirs");
    EXPECT_TRUE(doc->lastError().contains(QStringLiteral("while it was being saved"))) << doc->lastError().toStdString();

    // Nobody interferes: the next Save writes unasked.
    user.alertTitles.clear();
    user.alertAnswers << Alert::OtherReturn; // Revert to their version first.
    doc->saveDocument(nullptr);
    ASSERT_EQ(doc->text, "theirs");
    doc->edit("exported");
    // Cleared once more so that the final check covers just the Save To and the Save below, and
    // not the alert that offered to revert.
    user.alertTitles.clear();
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("a.tdoc")}, {}};
    doc->saveDocumentTo(nullptr);
    EXPECT_EQ(contents(path("a.tdoc")), "exported");
    // File and document hold the same text now, but Save To counts as an export and does not clear
    // the edited state, even on the document's own file.
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->edit("saved");
    doc->saveDocument(nullptr);
    EXPECT_EQ(contents(path("a.tdoc")), "saved");
    EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'|').toStdString();
}

// As many bytes written in place under the same time (a file system keeping
// whole seconds, a copy keeping times) are another program's change.
TEST_F(DocumentTest, SaveAsksAboutNewBytesUnderTheSameStamp)
{
    TextDocument *doc = newDocument();
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("a.tdoc")}, {}};
    doc->saveDocument(nullptr);
    doc->edit("mine!");
    // The POSIX calls below take bytes, so the path is encoded the way QFile does it for the file
    // system.
    const QByteArray file = QFile::encodeName(path("a.tdoc"));
    struct stat before = {};
    ASSERT_EQ(::stat(file.constData(), &before), 0);
    {
        QFile f(path("a.tdoc"));
        // ReadWrite does not truncate, so the five bytes of "jello" replace the five of "hello" in
        // the same inode and the size stays equal. The block closes the file before the times are
        // put back; a write flushed later would renew them.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("jello");
    }
    // Both times go back with their nanoseconds. The change time st_ctime still moves, as
    // utimensat sets only the access and modification times.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
    struct stat after = {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    // These two checks guard the setup: with a new inode or another time, the save could notice
    // the change without looking at the bytes.
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    user.alertTitles.clear();
    doc->saveDocument(nullptr); // Cancel, the default.
    EXPECT_EQ(contents(path("a.tdoc")), "jello");
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_TRUE(user.alertTitles[0].contains(QStringLiteral("changed by another program"))) << user.alertTitles[0].toStdString();
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(DocumentTest, AFailedWriteLeavesTheOldFileAsItWasAndTheDocumentEdited)
{
    // Root ignores folder permissions, so the failure is injected where the
    // package would replace the old one.
    TextDocument *doc = newDocument(PackageType);
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("p.tpkg")}, {}};
    doc->saveDocument(nullptr);
    ASSERT_TRUE(QFileInfo(path("p.tpkg")).isDir());
    const QByteArray before = contents(path("p.tpkg/contents.txt"));
    doc->edit("new text");
    // The switch is process-wide. It is turned off again right after the save, so a save that
    // fails earlier cannot leave it set for another test.
    FileWrapper::setFailNextPackageSwapForTesting(true);
    bool saved = true;
    doc->saveDocumentWithDelegate([&](Document *, bool ok) { saved = ok; });
    FileWrapper::setFailNextPackageSwapForTesting(false);
    EXPECT_FALSE(saved);
    EXPECT_EQ(contents(path("p.tpkg/contents.txt")), before);
    // Hidden entries are listed too, so a temporary copy left inside the package or beside it
    // would show up here.
    EXPECT_EQ(QDir(path("p.tpkg")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{"contents.txt"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{"p.tpkg"});
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_FALSE(user.alertTitles.isEmpty());
    EXPECT_TRUE(user.alertTitles.last().contains(QStringLiteral("could not be saved"))) << user.alertTitles.last().toStdString();
}

TEST_F(DocumentTest, ClosingAnEditedDocumentAsks)
{
    // For this alert the default button saves and closes, the alternate one closes without
    // writing, and the other one cancels, leaving the file and the open document alone.
    struct Case {
        int answer;
        bool closes;
        bool writes;
    };
    for (const Case &c : {Case{Alert::DefaultReturn, true, true}, Case{Alert::AlternateReturn, true, false},
                          Case{Alert::OtherReturn, false, false}}) {
        SCOPED_TRACE(c.answer);
        writeFile(path("c.tdoc"), "old");
        TextDocument *doc = newDocument();
        doc->setFileName(path("c.tdoc"));
        doc->edit("new");
        user.alertAnswers << c.answer;
        // Starts as the opposite of the expected answer, so a callback that is not called fails
        // the row.
        bool shouldClose = !c.closes;
        // The question only reports whether closing is allowed; the callback has to do the closing
        // itself.
        doc->canCloseDocumentWithDelegate([&](Document *d, bool ok) {
            shouldClose = ok;
            if (ok)
                d->close();
        });
        EXPECT_EQ(shouldClose, c.closes);
        EXPECT_EQ(contents(path("c.tdoc")), c.writes ? QByteArray("new") : QByteArray("old"));
        const auto &docs = DocumentController::shared()->documents();
        // Compares addresses without following doc, because in the rows that close, the document
        // may already be destroyed.
        const bool open = std::any_of(docs.begin(), docs.end(), [&](const Ref<Document> &d) { return d.get() == doc; });
        EXPECT_EQ(open, !c.closes);
        if (open)
            doc->close();
    }
}

TEST_F(DocumentTest, QuitReviewStopsAtCancelWithBothDocumentsOpen)
{
    TextDocument *first = newDocument();
    TextDocument *second = newDocument();
    first->edit("1");
    second->edit("2");
    // "Review Changes...", then Cancel on the first document.
    user.alertAnswers << Alert::DefaultReturn << Alert::OtherReturn;
    // An empty optional means the review has not called back, which is different from the answer
    // false.
    std::optional<bool> quit;
    DocumentController::shared()->reviewUnsavedDocumentsWithAlertTitleCancellable({}, true, [&](bool ok) { quit = ok; });
    ASSERT_TRUE(quit.has_value());
    EXPECT_FALSE(*quit);
    EXPECT_EQ(DocumentController::shared()->documents().size(), 2u);
    EXPECT_TRUE(user.alertTitles.first().contains(QStringLiteral("2 documents")));

    // Reviewed again: Don't Save for both, and the application may quit.
    user.alertAnswers << Alert::DefaultReturn << Alert::AlternateReturn << Alert::AlternateReturn;
    quit.reset();
    DocumentController::shared()->reviewUnsavedDocumentsWithAlertTitleCancellable({}, true, [&](bool ok) { quit = ok; });
    ASSERT_TRUE(quit.has_value());
    EXPECT_TRUE(*quit);
    EXPECT_TRUE(DocumentController::shared()->documents().empty());
}

TEST_F(DocumentTest, OpeningAFileReadsItOnceAndAFailureNamesTheFileAndWhy)
{
    writeFile(path("good.tdoc"), "good text");
    writeFile(path("bad.tdoc"), "bad text");
    DocumentController *controller = DocumentController::shared();
    Document *doc = controller->openDocumentWithContentsOfFileDisplay(path("good.tdoc"), true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(static_cast<TextDocument *>(doc)->text, "good text");
    EXPECT_EQ(doc->fileType(), TextType);
    // A path that is already open gives back the same document, so the list still holds one entry
    // further down.
    EXPECT_EQ(controller->openDocumentWithContentsOfFileDisplay(path("good.tdoc"), true), doc);

    EXPECT_EQ(controller->openDocumentWithContentsOfFileDisplay(path("bad.tdoc"), true), nullptr);
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_EQ(user.alertTitles[0], QStringLiteral("The document \"bad.tdoc\" could not be opened."));
    EXPECT_EQ(controller->lastOpenError(), QStringLiteral("The text is damaged."));
    // The document made for the failed read must not stay in the list; only good.tdoc remains.
    EXPECT_EQ(controller->documents().size(), 1u);

    // The open panel offers the readable types and opens what it answers.
    user.panelAnswers << Panel::Answer{Panel::OKButton, {path("good.tdoc")}, {}};
    controller->openDocument(nullptr);
    EXPECT_EQ(user.panelKinds, QStringList{"open"});
    EXPECT_EQ(controller->documents().size(), 1u);
}

TEST_F(DocumentTest, ActionsTravelFromTheWindowToTheDocumentAndItsController)
{
    // Made directly and held by a local Ref, so the object survives its removal from the
    // controller when it closes.
    auto doc = make<TextDocument>();
    DocumentController::shared()->addDocument(doc.get());
    auto controller = make<WindowController>();
    doc->addWindowController(controller.get());
    QMainWindow *window = controller->window();
    EXPECT_EQ(Application::shared()->responderForWindow(window), controller.get());
    EXPECT_EQ(controller->nextResponder(), doc.get());
    EXPECT_EQ(doc->nextResponder(), DocumentController::shared());
    // The action climbs the chain checked above, from the window controller through the document
    // to the document controller. A second document in the list shows that it arrived there.
    EXPECT_EQ(controller->tryToPerformWith(QStringLiteral("newDocument:"), nullptr), true);
    EXPECT_EQ(DocumentController::shared()->documents().size(), 2u);
    EXPECT_TRUE(controller->respondsToAction(QStringLiteral("performClose:")));
    EXPECT_TRUE(doc->respondsToAction(QStringLiteral("saveDocument:")));
    doc->close();
}

// Undo and Redo reach the window when nothing focused keeps its own undo.
TEST_F(DocumentTest, TheWindowUndoesAndRedoesItsDocumentsStepsAndNamesThem)
{
    auto doc = make<TextDocument>();
    DocumentController::shared()->addDocument(doc.get());
    auto controller = make<WindowController>();
    doc->addWindowController(controller.get());
    MenuItem undo(QStringLiteral("Undo"), QStringLiteral("undo:"));
    MenuItem redo(QStringLiteral("Redo"), QStringLiteral("redo:"));
    EXPECT_FALSE(controller->validateMenuItem(undo));
    EXPECT_FALSE(controller->validateMenuItem(redo));

    // Registered by hand and not through edit(), because the action name has to be set while the
    // grouping is still open. Undo calls edit("hello") with text at "typed", which registers the
    // way back to "typed" as the redo step.
    doc->undoManager()->registerUndo(doc.get(), [](TextDocument &d) { d.edit("hello"); });
    doc->undoManager()->setActionName(QStringLiteral("Typing"));
    doc->text = "typed";
    UndoManager::endTopLevelGroupings();
    // Validation also rewrites the item's title, so the title can be checked only after the call.
    EXPECT_TRUE(controller->validateMenuItem(undo));
    EXPECT_EQ(undo.title(), QStringLiteral("Undo Typing"));
    EXPECT_TRUE(controller->tryToPerformWith(QStringLiteral("undo:"), nullptr));
    EXPECT_EQ(doc->text, "hello");
    EXPECT_FALSE(controller->validateMenuItem(undo));
    EXPECT_TRUE(controller->validateMenuItem(redo));
    EXPECT_EQ(redo.title(), QStringLiteral("Redo Typing"));
    controller->performAction(QStringLiteral("redo:"), nullptr);
    EXPECT_EQ(doc->text, "typed");
    doc->close();
}

TEST_F(DocumentTest, TheWindowShowsTheNameAndEditedMarkAndClosingItClosesTheDocument)
{
    writeFile(path("w.tdoc"), "x");
    auto doc = make<TextDocument>();
    doc->setFileName(path("w.tdoc"));
    DocumentController::shared()->addDocument(doc.get());
    auto controller = make<WindowController>();
    doc->addWindowController(controller.get());
    controller->showWindow(nullptr);
    QMainWindow *window = controller->window();
    // "[*]" is Qt's placeholder for the modified mark; Qt shows the mark there while the window is
    // flagged as modified.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("w.tdoc[*]"));
    EXPECT_FALSE(window->isWindowModified());
    doc->edit("y");
    EXPECT_TRUE(window->isWindowModified());

    // Cancel keeps the window and document; Don't Save lets both go.
    user.alertAnswers << Alert::OtherReturn;
    EXPECT_FALSE(window->close());
    // Gives any postponed closing the chance to run, so that finding the window still loaded means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isWindowLoaded());
    EXPECT_EQ(DocumentController::shared()->documents().size(), 1u);
    user.alertAnswers << Alert::AlternateReturn;
    window->close();
    // The window goes away through the event loop, not inside close(). The count bounds the wait,
    // so a window that stays fails the checks below instead of hanging the test.
    for (int i = 0; i < 5 && doc->windowForSheet(); ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(doc->isClosed());
    EXPECT_FALSE(controller->isWindowLoaded());
    EXPECT_TRUE(DocumentController::shared()->documents().empty());
    // The controller outlives its document here: it must not point at it.
    EXPECT_EQ(controller->document(), nullptr);
}

TEST_F(DocumentTest, TheWindowMenuListsTheDocumentWindowsAndBringsOneForward)
{
    // These Refs keep documents and controllers alive past their closing, so the raw pointers and
    // indexes used below stay valid.
    std::vector<Ref<WindowController>> controllers;
    std::vector<Ref<TextDocument>> docs;
    for (const char *name : {"a.tdoc", "b.tdoc"}) {
        writeFile(path(name), "x");
        auto doc = make<TextDocument>();
        doc->setFileName(path(name));
        DocumentController::shared()->addDocument(doc.get());
        auto controller = make<WindowController>();
        doc->addWindowController(controller.get());
        controller->showWindow(nullptr);
        docs.push_back(doc);
        controllers.push_back(controller);
    }
    QMainWindow *first = controllers[0]->window();
    QMainWindow *second = controllers[1]->window();
    Application *app = Application::shared();
    second->activateWindow();
    // Activation is reported by the window system some time later, and the main window follows it;
    // without the wait the marked entry would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    ASSERT_EQ(app->mainWindow(), second);

    Menu menu;
    menu.setDelegate(WindowsMenu::shared());
    menu.addItem(QStringLiteral("Minimize"), QStringLiteral("performMiniaturize:"));
    // Turns the menu into plain strings: "-" for a separator and a trailing " *" for an item that
    // is switched on, which here is the entry of the main window.
    const auto listed = [&menu] {
        QStringList titles;
        for (MenuItem *item : menu.items())
            titles << (item->isSeparator() ? QStringLiteral("-")
                                           : item->title() + (item->state() == ControlState::On ? QStringLiteral(" *") : QString()));
        return titles;
    };
    menu.update();
    menu.update(); // filling again replaces, never repeats
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), QStringList({QStringLiteral("Minimize"), QStringLiteral("-"), QStringLiteral("a.tdoc"),
                                     QStringLiteral("b.tdoc *")}));
    EXPECT_TRUE(menu.itemAtIndex(0)->isEnabled());

    // Index 2 is a.tdoc, after Minimize at 0 and the separator at 1.
    menu.itemAtIndex(2)->performClick();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_EQ(app->mainWindow(), first);

    // With no target the action has to find the window itself. Sent twice, it first maximises the
    // window and then restores it.
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("performZoom:"), nullptr, nullptr));
    EXPECT_TRUE(first->isMaximized());
    EXPECT_TRUE(app->sendActionToFrom(QStringLiteral("performZoom:"), nullptr, nullptr));
    EXPECT_FALSE(first->isMaximized());

    // A closed document's window leaves the list.
    docs[1]->close();
    // Closing finishes in the event loop, so events must run before the menu is filled again, or
    // the closed window could still be listed.
    QCoreApplication::processEvents();
    menu.update();
    EXPECT_EQ(listed(), QStringList({QStringLiteral("Minimize"), QStringLiteral("-"), QStringLiteral("a.tdoc *")}));
    docs[0]->close();
    QCoreApplication::processEvents();
    menu.update();
    // With no windows left the separator goes as well, and the menu is back to its own item.
    EXPECT_EQ(listed(), QStringList({QStringLiteral("Minimize")}));
    // The application object outlives the test, so it must not go on naming a window from it.
    app->setMainWindow(nullptr);
}

// A typed path was flattened into a name ("_tmp_x_docs_Shopping.cv3") and
// saved in the panel's folder without a word.
TEST(SavePanel, ATypedPathGoesWhereItSaysOrIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("docs")));
    const QString docs = dir.filePath(QStringLiteral("docs"));
    struct Case {
        QString typed;
        QString expected;
    };
    // Covers an absolute path, a missing extension, and a relative path taken from the panel's
    // folder: "docs/Plans" becomes docs/Plans.cv3 there. A path through a folder that does not
    // exist, or one ending in a slash and so naming no file, gives an empty string.
    for (const Case &c : {Case{docs + QStringLiteral("/Shopping.cv3"), docs + QStringLiteral("/Shopping.cv3")},
                          Case{docs + QStringLiteral("/Shopping"), docs + QStringLiteral("/Shopping.cv3")},
                          Case{QStringLiteral("docs/Plans"), docs + QStringLiteral("/Plans.cv3")},
                          Case{dir.filePath(QStringLiteral("missing/Shopping.cv3")), QString()},
                          Case{docs + u'/', QString()}}) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(SavePanel::pathForTypedName(dir.path(), c.typed, QStringLiteral("cv3")), c.expected);
    }
}

TEST(SavePanel, TypedNamesNeverHoldASlashAndGetTheRequiredExtension)
{
    struct Case {
        const char *typed;
        const char *extension;
        const char *name;
    };
    // An empty last column means the name is refused. The extension is compared without regard to
    // case and kept as typed, so Plans.CV3 stays, while Plans.txt has a different one and becomes
    // Plans.txt.cv3. The row "a/b" relies on /tmp/x having no folder "a".
    for (const Case &c : {Case{"Plans", "cv3", "Plans.cv3"}, Case{"Plans.cv3", "cv3", "Plans.cv3"},
                          Case{"Plans.CV3", "cv3", "Plans.CV3"}, Case{"a/b", "cv3", ""},
                          Case{"Plans.txt", "cv3", "Plans.txt.cv3"}, Case{"notes", "", "notes"},
                          Case{"  ", "cv3", ""}, Case{"..", "", ""}}) {
        SCOPED_TRACE(c.typed);
        const QString path = SavePanel::pathForTypedName(QStringLiteral("/tmp/x"), QString::fromUtf8(c.typed),
                                                         QString::fromUtf8(c.extension));
        EXPECT_EQ(path, *c.name ? QStringLiteral("/tmp/x/") + QString::fromUtf8(c.name) : QString());
    }
}

TEST(Panels, APackageFolderIsChosenAsOneFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Plans.cv3")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Folder")));
    // The list is process-wide and decides whether a folder counts as a package. Tests that set it
    // empty it again at the end, so that others see plain folders.
    Panel::setPackageExtensions({QStringLiteral("cv3")});
    EXPECT_TRUE(Panel::isPackagePath(dir.filePath(QStringLiteral("Plans.cv3"))));
    EXPECT_FALSE(Panel::isPackagePath(dir.filePath(QStringLiteral("Folder"))));
    {
        // It is listed as a document, not a folder.
        OpenPanel probe;
        const QFileInfo package(dir.filePath(QStringLiteral("Plans.cv3")));
        EXPECT_EQ(probe.iconProvider()->type(package), QStringLiteral("Document"));
        EXPECT_NE(probe.iconProvider()->type(QFileInfo(dir.filePath(QStringLiteral("Folder")))), QStringLiteral("Document"));
    }

    // Entering the package in an open panel chooses it.
    std::unique_ptr<OpenPanel> open(PanelFactory::createOpenPanel());
    open->setAllowedFileTypes({QStringLiteral("cv3")});
    open->setDirectoryPath(dir.path());
    // -1 stands for no answer yet; the loop below waits for the callback to replace it.
    int code = -1;
    open->beginSheetForWindow(nullptr, [&](int c) { code = c; });
    open->setDirectory(dir.filePath(QStringLiteral("Plans.cv3")));
    // The choice may be completed from the event loop, so events run for at most five rounds
    // before the result is checked.
    for (int i = 0; i < 5 && code == -1; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(code, Panel::OKButton);
    // Compared in canonical form, because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(open->filenames(), QStringList{QFileInfo(dir.filePath(QStringLiteral("Plans.cv3"))).canonicalFilePath()});
    EXPECT_EQ(QFileInfo(open->directoryPath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());

    // In a save panel it becomes the name, and the panel stays in the folder around it.
    std::unique_ptr<SavePanel> save(PanelFactory::createSavePanel());
    save->setRequiredFileType(QStringLiteral("cv3"));
    save->setDirectoryPath(dir.path());
    save->setDirectory(dir.filePath(QStringLiteral("Plans.cv3")));
    for (int i = 0; i < 5 && save->nameFieldStringValue().isEmpty(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(save->nameFieldStringValue(), QStringLiteral("Plans.cv3"));
    EXPECT_EQ(QFileInfo(save->directoryPath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    // The format pop-up is there when asked for.
    save->formatPopUp()->addItem(QStringLiteral("Corvel 3"), QStringLiteral("Corvel 3"));
    EXPECT_TRUE(save->hasFormatPopUp());
    Panel::setPackageExtensions({});
}

} // namespace

namespace {

// A package highlighted in the save panel is a file to save over: the button
// says Save, where a plain folder's says Open (it is entered).
TEST(Panels, TheSaveButtonSaysSaveOverAHighlightedPackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Plans.cv3")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Folder")));
    Panel::setPackageExtensions({QStringLiteral("cv3")});
    std::unique_ptr<SavePanel> save(PanelFactory::createSavePanel());
    save->setRequiredFileType(QStringLiteral("cv3"));
    save->setDirectoryPath(dir.path());
    save->show();
    // Finds the list inside Qt's own file dialog by its object name. A native dialog would have no
    // such child, and the test would stop at the check below.
    auto *list = save->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    auto *model = qobject_cast<QFileSystemModel *>(list->model());
    ASSERT_NE(model, nullptr);
    // QFileSystemModel reads folders in the background, so both entries may appear late. The wait
    // ends after about two seconds, 200 rounds of 10 ms.
    for (int i = 0; i < 200 && model->rowCount(list->rootIndex()) < 2; ++i)
        QTest::qWait(10);
    ASSERT_EQ(model->rowCount(list->rootIndex()), 2);
    auto highlight = [&](const QString &name) {
        const QModelIndex index = model->index(dir.filePath(name));
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        // The ampersand marks the keyboard shortcut in the button's text and is removed, so that
        // only the word is compared.
        return save->acceptButton()->text().remove(QLatin1Char('&'));
    };
    auto type = [&](const QString &name) {
        save->setNameFieldStringValue(name);
        QCoreApplication::processEvents();
        return save->acceptButton()->text().remove(QLatin1Char('&'));
    };
    // The name of a package (as Save As of a package document starts) is the
    // file to save over; the dialog's "Open" is for folders only.
    EXPECT_EQ(type(QStringLiteral("Plans.cv3")), QStringLiteral("Save"));
    // With the list empty the same folder on disk is a plain one. "Other" is typed in between
    // because setting a line edit to the text it already holds signals no change, and the button's
    // wording would not be worked out again.
    Panel::setPackageExtensions({});
    EXPECT_EQ(type(QStringLiteral("Other")), QStringLiteral("Save"));
    EXPECT_EQ(type(QStringLiteral("Plans.cv3")), QStringLiteral("Open")) << "a plain folder of that name";
    Panel::setPackageExtensions({QStringLiteral("cv3")});
    EXPECT_EQ(type(QStringLiteral("Other")), QStringLiteral("Save"));
    EXPECT_EQ(type(QStringLiteral("Plans.cv3")), QStringLiteral("Save"));
    // Clicked like a file, a package's name becomes the name to save under.
    save->setNameFieldStringValue(QString());
    EXPECT_EQ(highlight(QStringLiteral("Plans.cv3")), QStringLiteral("Save"));
    EXPECT_EQ(save->nameFieldStringValue(), QStringLiteral("Plans.cv3"));
    save->hide();
    Panel::setPackageExtensions({});
}

} // namespace
