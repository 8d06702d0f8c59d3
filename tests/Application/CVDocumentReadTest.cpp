/*
 * Checks how outline documents are read from disk, how unsaved edits survive in autosave backups,
 * and how file names, links, text encodings and format versions are handled on the way in.
 * Document tests share a fixture whose user object answers alerts from a queue and records their
 * titles and messages, so answers are queued before the call that asks, and the recorded lists are
 * cleared before alerts are counted. The usual path is to create and save a document, alter the
 * file or its backup on disk, open it again and compare rows, edited state and alerts. Backups are
 * found by the path of the file they belong to, so separate documents on one path see the same
 * backup. Settings held outside a single document, such as the timer source, resource path and
 * version prompt, are put back at the end of the test that changed them.
 */
#include "CVDocumentTestSupport.h"

#include "Application/CVDocumentController.h"
#include "Application/CVTextDecoding.h"
#include "XML/CVXMLImporter.h"
#include "Model/CVColumn.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/FileWriteFailure.h"

#include <QCoreApplication>

#include <unistd.h>

using namespace doctest;

namespace {

// Records the document notifications of reads, in order.
struct NotificationLog {
    // Kept in delivery order, so comparing the whole list checks sequence and number together.
    // Tests clear it between reads.
    QStringList names;
    // Observes with no particular sender, because the document that open() creates does not exist
    // yet when the log is set up.
    NotificationLog()
    {
        for (const QString &name : {CVDocumentOutlineWillChangeNotification, CVDocumentDidOpenNotification,
                                    CVDocumentOutlineDidChangeNotification}) {
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const platform::Notification &n) { names << n.name; });
        }
    }
    // The observer blocks capture this, so they have to be gone before the log is; otherwise the
    // next read would append to a destroyed list.
    ~NotificationLog() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
};

// Opening with WriteOnly truncates, so nothing of a longer earlier content remains. The local
// QFile flushes and closes as it goes out of scope, which means the bytes are on disk when this
// returns. Parent folders must already exist.
void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Only the part of the reason that does not depend on the file name, for matching with contains().
const QString CannotOpen = QStringLiteral("does not appear to be a valid");

// A successful read posts will-change, did-open, did-change. A failed one still posts the closing
// did-change, so observers that began work on will-change can finish it, but leaves out did-open.
TEST_F(DocumentFixture, ReadsAreBracketedAndABadFileLeavesTheOpenDocumentAsItWas)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("kept")});
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("good.cv3"))));
    // Created after the save, so the list holds only what the following open posts.
    NotificationLog log;
    Ref<CVDocument> good = open(path(QStringLiteral("good.cv3")));
    ASSERT_TRUE(good);
    EXPECT_EQ(log.names, (QStringList{CVDocumentOutlineWillChangeNotification, CVDocumentDidOpenNotification,
                                      CVDocumentOutlineDidChangeNotification}));

    // Damaged, truncated and foreign files: the reason names the file and
    // the open document keeps its outline, flag and empty undo.
    for (const QByteArray &bad : {QByteArray("<?xml version=\"1.0\"?><outline"), QByteArray("\x1f\x8b\x08 truncated"),
                                  QByteArray("{\\rtf1 not ours}")}) {
        writeFile(path(QStringLiteral("bad.cv3")), bad);
        // Compared by pointer afterwards: the document must hold the very same outline object, not
        // an equal copy read again.
        CVOutline *before = good->outline();
        const bool wrapper = good->shouldWriteAsWrapper();
        // Flipped away from its current value before the read. A failed read that left the flag at
        // a default, or at what the good file gave it, would then be noticed in one of the passes,
        // since the value alternates from pass to pass.
        good->setShouldWriteAsWrapper(!wrapper);
        log.names.clear();
        EXPECT_FALSE(good->revertToSavedFromFile(path(QStringLiteral("bad.cv3")), CVXMLDocumentType));
        EXPECT_EQ(good->outline(), before);
        EXPECT_EQ(good->shouldWriteAsWrapper(), !wrapper) << "the flag comes back with the outline";
        EXPECT_EQ(rows(good.get()), QStringList{"kept"});
        EXPECT_FALSE(good->undoManager()->canUndo());
        EXPECT_TRUE(good->lastError().contains(CannotOpen)) << good->lastError().toStdString();
        EXPECT_EQ(log.names, (QStringList{CVDocumentOutlineWillChangeNotification, CVDocumentOutlineDidChangeNotification}));
    }

    // Opened fresh, the controller reports it by name.
    user.alertTitles.clear();
    // The file still holds the bytes of the last pass above. This time there is no open document
    // to fall back on, so the failure has to reach the user as an alert.
    EXPECT_FALSE(platform::DocumentController::shared()->openDocumentWithContentsOfFileDisplay(path(QStringLiteral("bad.cv3")), false));
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_EQ(user.alertTitles[0], QStringLiteral("The document \"bad.cv3\" could not be opened."));
    EXPECT_TRUE(user.alertMessages[0].contains(QStringLiteral("The document \"bad.cv3\" does not appear to be a valid Corvel 3 file.")));
}

// Goes through the life of one backup: written by an autosave, used, declined, written again,
// broken, and gone after the close. The first document stays open and edited throughout, which is
// what allows a new backup to be made halfway.
TEST_F(DocumentFixture, AutosaveWritesABackupBesideTheRoadAndOpeningOffersIt)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    doc->setShouldWriteAsWrapper(true);
    const QString file = path(QStringLiteral("auto.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    // A snapshot of the whole package, compared after the autosave to show that the autosave went
    // elsewhere and left the user's file alone.
    const auto onDisk = tree(file);
    addRow(doc.get(), QStringLiteral("unsaved"));
    doc->updateChangeCount(platform::Document::ChangeDone);
    doc->performAutosave();
    EXPECT_TRUE(doc->isDocumentEdited()) << "the only copy of the edit is the backup";
    EXPECT_EQ(tree(file), onDisk);
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));
    // The backup is newer than the file.
    ASSERT_TRUE(backdate(file + QStringLiteral("/contents.xml")));
    // The document is a package, so the folder and the contents.xml inside it are both moved back.
    // The backup is then the newer one whichever of the two times is compared.
    ASSERT_TRUE(backdate(file));
    ASSERT_TRUE(CVAutosaveBackups::hasBackupNewerThanFile(file));

    // Use Backup: the content of the backup, edited once it has a window.
    user.alertAnswers << platform::Alert::DefaultReturn;
    // The question is asked during the read itself, so its answer has to be in the queue before
    // open() is called.
    Ref<CVDocument> fromBackup = open(file);
    ASSERT_TRUE(fromBackup);
    EXPECT_EQ(rows(fromBackup.get()), (QStringList{"saved", "unsaved"}));
    EXPECT_TRUE(fromBackup->lastLoadWasFromAutosave());
    auto controller = platform::make<platform::WindowController>();
    fromBackup->addWindowController(controller.get());
    EXPECT_TRUE(fromBackup->isDocumentEdited());
    fromBackup->removeWindowController(controller.get());

    // Use Last Saved: the file, not edited; the declined backup goes, so a
    // crash before the close does not offer it again.
    user.alertAnswers << platform::Alert::AlternateReturn;
    Ref<CVDocument> fromFile = open(file);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(rows(fromFile.get()), QStringList{"saved"});
    EXPECT_FALSE(fromFile->isDocumentEdited());
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    // The first document still has its unsaved row, so another autosave brings back the backup
    // that declining has just removed.
    doc->performAutosave();
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));

    // A broken backup asks again; Cancel fails the read and says nothing more.
    const QString backup = CVAutosaveBackups::backupPathForFile(file);
    // The backup of a package is a package too, so damaging its contents.xml is enough to make it
    // unreadable while hasBackup() still finds it.
    writeFile(backup + QStringLiteral("/contents.xml"), "broken");
    user.alertTitles.clear();
    // Two questions, two answers. The first takes the backup; the second comes when that backup
    // fails to load. AlternateReturn means Use Last Saved in the first question but Cancel in the
    // second, so the same constant must not be read the same way in both.
    user.alertAnswers << platform::Alert::DefaultReturn << platform::Alert::AlternateReturn;
    EXPECT_FALSE(platform::DocumentController::shared()->openDocumentWithContentsOfFileDisplay(file, false));
    // Exactly two: the offer and the failed backup. A third alert saying that the document could
    // not be opened would repeat what the user has just cancelled.
    ASSERT_EQ(user.alertTitles.size(), 2);
    EXPECT_EQ(user.alertTitles[1], QStringLiteral("Unable to load the document \"auto.cv3\" from its backup."));
    // ... and Use Last Saved there reads the file.
    user.alertAnswers << platform::Alert::DefaultReturn << platform::Alert::DefaultReturn;
    // Cancelling left the broken backup in place, so both questions come again. The second
    // DefaultReturn is Use Last Saved, and the result counts as unedited because it matches the
    // file.
    Ref<CVDocument> afterBroken = open(file);
    ASSERT_TRUE(afterBroken);
    EXPECT_EQ(rows(afterBroken.get()), QStringList{"saved"});
    EXPECT_FALSE(afterBroken->isDocumentEdited());

    // Closing deletes the backup.
    doc->close();
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
}

// Edits kept in a backup stay the user's when another program writes the
// file afterwards (a sync, another machine): the backup is then older than
// the file, and still offered, saying so.
TEST_F(DocumentFixture, ABackupOlderThanItsFileIsOfferedAndSaysAnotherProgramWroteTheFile)
{
    // Three versions are involved: "saved" as first written, "saved" plus "unsaved" in the backup,
    // and "theirs" in the file at the end. The rows of the opened document therefore tell which
    // source was read.
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    const QString file = path(QStringLiteral("synced.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    addRow(doc.get(), QStringLiteral("unsaved"));
    doc->updateChangeCount(platform::Document::ChangeDone);
    doc->performAutosave();
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));
    // Another program's version, written after the backup.
    ASSERT_TRUE(save(newDocument({QStringLiteral("theirs")}).get(), path(QStringLiteral("theirs.cv3"))));
    // QFile::copy refuses to overwrite an existing file, so the old one has to go first.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("theirs.cv3")), file));
    // Moving the backup back in time avoids waiting for the clock to tick between the two writes.
    // The next line confirms that the order is the intended one, since otherwise the wrong
    // question would be tested.
    ASSERT_TRUE(backdate(CVAutosaveBackups::backupPathForFile(file)));
    ASSERT_FALSE(CVAutosaveBackups::hasBackupNewerThanFile(file));

    // The edited field serves two checks: whether the opened document is marked edited, and
    // whether the backup is still there afterwards. Both follow from having used the backup.
    struct Case {
        int answer;
        QStringList rows;
        bool edited;
    };
    // The order matters. Use Backup comes first because it keeps the backup for the second pass;
    // declining first would delete it, and the next open would have nothing to ask about.
    for (const Case &c : {Case{platform::Alert::DefaultReturn, {"saved", "unsaved"}, true},
                          Case{platform::Alert::AlternateReturn, {"theirs"}, false}}) {
        user.alertTitles.clear();
        user.alertMessages.clear();
        user.alertAnswers << c.answer;
        Ref<CVDocument> opened = open(file);
        ASSERT_TRUE(opened);
        ASSERT_EQ(user.alertTitles.size(), 1);
        EXPECT_EQ(user.alertTitles[0],
                  QStringLiteral("The document \"synced.cv3\" has an automatically saved backup of changes that were never saved."));
        EXPECT_TRUE(user.alertMessages[0].startsWith(QStringLiteral("Another program changed the file"))) << user.alertMessages[0].toStdString();
        EXPECT_EQ(rows(opened.get()), c.rows);
        auto controller = platform::make<platform::WindowController>();
        // The edited state is read only with a window controller attached, as a restored backup
        // marks its document edited at that point.
        opened->addWindowController(controller.get());
        EXPECT_EQ(opened->isDocumentEdited(), c.edited);
        opened->removeWindowController(controller.get());
        // Used, it is kept until the document is saved or closed; declined, it goes.
        EXPECT_EQ(CVAutosaveBackups::hasBackup(file), c.edited);
    }
    doc->close();
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
}

// A sync writes the file while edits are unsaved, and the session ends: the
// backup is newer than the file, yet its edits were made over the older file.
// The question says so, and the outline restored from it compares its file
// with that older state, so Save asks before writing over the sync's version.
TEST_F(DocumentFixture, ABackupMadeOverAFileAnotherProgramChangedSaysSoAndItsSaveAsks)
{
    // Touched: the same bytes under another time, before the ending or after it.
    enum class Other { None, Changed, TouchedBefore, TouchedAfter };
    // Expected outcomes: Changed gets the warning about another program and a file state of
    // Changed. The two touched cases get the remark about the modification date, yet count as
    // unchanged. None gets neither remark.
    for (const Other other : {Other::Changed, Other::None, Other::TouchedBefore, Other::TouchedAfter}) {
        const bool changed = other == Other::Changed;
        const bool touched = other == Other::TouchedBefore || other == Other::TouchedAfter;
        SCOPED_TRACE(int(other));
        // The case number is part of the name, so a backup left by one pass cannot be offered in
        // the next.
        const QString file = path(QStringLiteral("file-%1.cv3").arg(int(other)));
        Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
        ASSERT_TRUE(save(doc.get(), file));
        addRow(doc.get(), QStringLiteral("unsaved"));
        doc->updateChangeCount(platform::Document::ChangeDone);
        if (changed) {
            ASSERT_TRUE(save(newDocument({QStringLiteral("theirs")}).get(), path(QStringLiteral("theirs.cv3"))));
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(path(QStringLiteral("theirs.cv3")), file));
            // The sync came before the session's end, a tick or more.
            ASSERT_TRUE(backdate(file));
        }
        // Taken after any foreign version is in place. Moving a file's time does not alter its
        // bytes, so this stays valid for the touched cases and later shows that Save really wrote.
        const QByteArray before = bytes(file);
        if (other == Other::TouchedBefore)
            ASSERT_TRUE(backdate(file));
        // Writes the backup as the end of a session would and reports whether that worked. It must
        // come before closeKeepingBackup(), which closes without deleting the backup, whereas
        // close() removes it.
        ASSERT_TRUE(doc->keepBackupForNextStart());
        ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));
        if (other == Other::None) // written within the file's clock tick: the times cannot tell them apart
            ASSERT_TRUE(sameTime(CVAutosaveBackups::backupPathForFile(file), file));
        doc->closeKeepingBackup();
        // The negative amount moves the time forward instead of back, so the file ends up newer
        // than the backup although its content is the same.
        if (other == Other::TouchedAfter)
            ASSERT_TRUE(backdate(file, -120));

        user.alertTitles.clear();
        user.alertMessages.clear();
        user.alertAnswers << platform::Alert::DefaultReturn; // Use Backup
        Ref<CVDocument> opened = open(file);
        ASSERT_TRUE(opened);
        ASSERT_EQ(user.alertTitles.size(), 1);
        EXPECT_EQ(user.alertMessages[0].startsWith(QStringLiteral("Another program changed the file while these changes were unsaved.")),
                  changed)
            << user.alertMessages[0].toStdString();
        // The shorter opening is checked as well, so that an unchanged file cannot pass with the
        // other wording, the one used when the backup is older than its file.
        EXPECT_EQ(user.alertMessages[0].startsWith(QStringLiteral("Another program")), changed)
            << user.alertMessages[0].toStdString();
        EXPECT_EQ(user.alertMessages[0].startsWith(QStringLiteral("The file has a newer modification date")), touched)
            << user.alertMessages[0].toStdString();
        EXPECT_EQ(rows(opened.get()), (QStringList{"saved", "unsaved"}));
        // The backup's note keeps the bytes the edits were made over: a file
        // only touched still has them, and Save writes over it unasked.
        EXPECT_EQ(opened->fileOnDisk(), changed ? platform::Document::FileOnDisk::Changed
                                                : platform::Document::FileOnDisk::AsLastReadOrWritten);
        if (touched) {
            // No answer is queued for this save. The title list has to stay empty, and the changed
            // bytes prove that the save was carried out and not silently skipped.
            user.alertTitles.clear();
            opened->saveDocumentWithDelegate(nullptr);
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.value(0).toStdString();
            EXPECT_NE(bytes(file), before);
        }
        opened->close();
        EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    }
}

// Another program puts its package where the outline's file was, and the session ends with
// the edits in their backup. Restored at the next start, Save asks as it would for the outline
// opened normally: a flat outline's Save never takes the folder's place; a package's is a
// change to its own folder, which Save Anyway may replace.
TEST_F(DocumentFixture, ARestoredBackupsSaveAsksAboutAPackagePutWhereItsFileWas)
{
    // The first pass saves a flat file that is later replaced by a folder, the second a folder
    // replaced by another folder. Only the first changes the kind of thing at the path, hence the
    // two different alerts.
    for (const bool package : {false, true}) {
        SCOPED_TRACE(package);
        const QString file = path(package ? QStringLiteral("package.cv3") : QStringLiteral("flat.cv3"));
        Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
        doc->setShouldWriteAsWrapper(package);
        ASSERT_TRUE(save(doc.get(), file));
        // Confirms the form on disk before going on, because the removal below uses a different
        // call for a file than for a folder.
        ASSERT_EQ(QFileInfo(file).isDir(), package);
        addRow(doc.get(), QStringLiteral("unsaved"));
        doc->updateChangeCount(platform::Document::ChangeDone);
        ASSERT_TRUE(doc->keepBackupForNextStart());
        doc->closeKeepingBackup();

        const QString theirs = path(QStringLiteral("theirs-%1.cv3").arg(package));
        Ref<CVDocument> other = newDocument({QStringLiteral("theirs")});
        other->setShouldWriteAsWrapper(true);
        ASSERT_TRUE(save(other.get(), theirs));
        if (package)
            ASSERT_TRUE(QDir(file).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(file));
        // QFile::rename does not replace an existing target, so the removal above has to come
        // first. Renaming moves the whole package into place in one step.
        ASSERT_TRUE(QFile::rename(theirs, file));
        // A file the outline format did not put there. If a save replaced or rewrote the folder,
        // its loss would show in the comparison of the trees.
        writeFile(file + QStringLiteral("/theirs.txt"), "kept");
        const QMap<QString, QByteArray> before = tree(file);

        user.alertTitles.clear();
        user.alertAnswers << platform::Alert::DefaultReturn; // Use Backup
        Ref<CVDocument> opened = open(file);
        ASSERT_TRUE(opened);
        EXPECT_EQ(rows(opened.get()), (QStringList{"saved", "unsaved"}));
        user.alertTitles.clear();
        // In this question DefaultReturn is Cancel, unlike in the backup question a few steps
        // earlier, where it means going ahead with the backup.
        user.alertAnswers << platform::Alert::DefaultReturn; // Cancel
        opened->saveDocumentWithDelegate(nullptr);
        ASSERT_EQ(user.alertTitles.size(), 1);
        EXPECT_EQ(user.alertTitles[0].toStdString(),
                  package ? "The file \"package.cv3\" was changed by another program since it was opened or saved."
                          : "A folder now has the name of the file \"flat.cv3\".");
        EXPECT_EQ(tree(file), before);
        opened->close();
    }
}

TEST_F(DocumentFixture, AnAutosaveThatCannotWriteSaysWhyAndKeepsTheDocument)
{
    Ref<CVDocument> doc = newDocument();
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("denied.cv3"))));
    doc->updateChangeCount(platform::Document::ChangeDone);
    // A regular file where the backup folder should be: nothing can go there.
    writeFile(path(QStringLiteral("blocker")), "x");
    // A path below a regular file cannot be created by any user, root included. Taking away write
    // permission would not stop a test run as root.
    CVAutosaveBackups::setDirectoryForTesting(path(QStringLiteral("blocker/Autosave")));
    doc->performAutosave();
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_TRUE(user.alertTitles[0].endsWith(
        QStringLiteral("failed to create autosave for \"denied.cv3\".  Do you want to disable autosaves or save to another location?")));
    EXPECT_TRUE(user.alertMessages[0].startsWith(QStringLiteral("This may be due to a file system or permissions error")));
    EXPECT_TRUE(doc->isDocumentEdited());
    // No answer is queued in this test; the alert's outcome is the one that switches autosave off
    // for this outline, so the same failure does not return at the next interval.
    EXPECT_FALSE(doc->outline()->isAutosaveEnabled()) << "Disable Autosaves";
}

TEST_F(DocumentFixture, AFailedAutosaveNamesTheErrorTheWriteMet)
{
    Ref<CVDocument> doc = newDocument();
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("full.cv3"))));
    CVAutosaveBackups::setDirectoryForTesting(path(QStringLiteral("Autosave")));
    // Pairs an errno value with the text shown for it. Lack of permission has a sentence of its
    // own; the other two share a general one that carries the number, so on Linux ENOSPC, which is
    // 28, gives "(code 28)".
    struct Case {
        int errorNumber;
        QString message;
    };
    for (const Case &c : {Case{ENOSPC, QStringLiteral("This may be due to a file system or permissions error (code %1).").arg(ENOSPC)},
                          Case{EROFS, QStringLiteral("This may be due to a file system or permissions error (code %1).").arg(EROFS)},
                          Case{EACCES, QStringLiteral("Insufficient access privileges for operation.")}}) {
        SCOPED_TRACE(c.errorNumber);
        // A failed autosave can switch the outline's autosave off, as the previous test shows, so
        // it is turned on again for each pass.
        doc->outline()->setAutosaveEnabled(true);
        doc->updateChangeCount(platform::Document::ChangeDone);
        user.alertMessages.clear();
        platform::setFailNextFileWriteWithErrorForTesting(c.errorNumber);
        doc->performAutosave();
        // Zero withdraws the simulated failure. If the autosave had not reached a write, the error
        // would otherwise hit some later, unrelated one.
        platform::setFailNextFileWriteWithErrorForTesting(0);
        ASSERT_EQ(user.alertMessages.size(), 1);
        EXPECT_EQ(user.alertMessages[0].toStdString(), c.message.toStdString());
    }
}

// Being read-only depends on both place and type: a document below the resource folder is locked,
// a template in the same folder is not.
TEST_F(DocumentFixture, DocumentsInsideTheResourcesOpenReadOnlyAndTemplatesDoNot)
{
    QDir(dir.path()).mkpath(QStringLiteral("res/help"));
    // The name begins with "res" but is a different folder. Comparing paths as plain text without
    // the separator would take res-extra/Mine.cv3 for a resource and lock it.
    QDir(dir.path()).mkpath(QStringLiteral("res-extra"));
    Ref<CVDocument> doc = newDocument();
    for (const QString &name : {QStringLiteral("res/help/Help.cv3"), QStringLiteral("res/help/T.cv3template"),
                                QStringLiteral("res-extra/Mine.cv3")})
        ASSERT_TRUE(save(doc.get(), path(name), platform::Document::SaveToOperation));
    CVDocument::setApplicationResourcePath(path(QStringLiteral("res")));
    struct Case {
        QString file;
        QString type;
        bool editable;
    };
    for (const Case &c : {Case{QStringLiteral("res/help/Help.cv3"), CVXMLDocumentType, false},
                          Case{QStringLiteral("res/help/T.cv3template"), CVXMLTemplateDocumentType, true},
                          Case{QStringLiteral("res-extra/Mine.cv3"), CVXMLDocumentType, true}}) {
        SCOPED_TRACE(c.file.toStdString());
        Ref<CVDocument> opened = open(path(c.file), c.type);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->outline()->isEditable(), c.editable);
    }
    // The path is set on the class and not on one document, so it would carry over to tests that
    // run later.
    CVDocument::setApplicationResourcePath(QString());
}

// The edits go straight to the item and so get past the read-only setting; the document reacts
// afterwards. Two edits in separate undo groups must lead to one alert, not two.
TEST_F(DocumentFixture, AnEditReachingAReadOnlyOutlineIsTakenBackWithOneAlert)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("fixed")});
    doc->outline()->setIsEditable(false);
    CVItem *row = doc->outline()->rootItem()->firstChild();
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("changed"))), doc->outline()->outlineColumn());
    // Closes the undo group at once instead of at the end of an event loop pass, so the two edits
    // do not merge into one group.
    platform::UndoManager::endTopLevelGroupings();
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("again"))), doc->outline()->outlineColumn());
    platform::UndoManager::endTopLevelGroupings();
    // The reaction is deferred to the event loop. Several rounds are run so that work queued by
    // one round is also done before the checks.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(user.alertTitles, QStringList{"This document is read-only."});
    EXPECT_FALSE(doc->undoManager()->canUndo());
    EXPECT_FALSE(doc->undoManager()->canRedo());
    // The values go from "fixed" to "changed" to "again". Taking back only the last group leaves
    // "changed", and nothing remains to undo or redo.
    EXPECT_EQ(rows(doc.get()), QStringList{"changed"}) << "the last edit is undone";
}

TEST_F(DocumentFixture, WhenOnlyTheNoteColumnPrintsTheOutlineColumnPrintsAfterLoading)
{
    Ref<CVDocument> doc = newDocument();
    // Leaves the note column as the only one that prints, so the outline column is explicitly off
    // when the document is saved.
    for (CVColumn *column : doc->outline()->columns())
        column->setPrints(column == doc->outline()->noteColumn());
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("print.cv3"))));
    Ref<CVDocument> back = open(path(QStringLiteral("print.cv3")));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->outline()->outlineColumn()->prints());
}

TEST_F(DocumentFixture, NamesFollowTheFile)
{
    Ref<CVDocument> doc = newDocument();
    int changes = 0;
    // Limited to this document as sender. The block refers to the local counter, so the observer
    // has to be removed before the test returns.
    platform::NotificationCenter::defaultCenter().addObserver(this, CVDocumentNameDidChangeNotification, doc.get(),
                                                              [&](const platform::Notification &) { ++changes; });
    doc->setFileName(QDir::homePath() + QStringLiteral("/Plans.cv3"));
    doc->setFileName(QDir::homePath() + QStringLiteral("/Plans.cv3"));
    // Setting the same name again posts nothing. The change of extension and the return to
    // untitled each add one later, which makes the three checked further down.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(doc->displayName(), QStringLiteral("Plans.cv3"));
    EXPECT_EQ(doc->displayNameSansFilenameExtension(), QStringLiteral("Plans"));
    // The path is built from the home folder, so the shortening to a tilde can be checked on any
    // machine.
    EXPECT_EQ(doc->filenameToOpen(), QStringLiteral("~/Plans.cv3"));
    doc->renameFileFromOldTypeToNewType(doc->fileName(), CVXMLDocumentType, CVOutlineDocumentType);
    EXPECT_EQ(doc->fileName(), QDir::homePath() + QStringLiteral("/Plans.cv2"));
    doc->setShouldWriteAsWrapper(true);
    doc->becomeUntitledWithType(CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
    EXPECT_FALSE(doc->shouldWriteAsWrapper()) << "an untitled outline is written flat until it holds a file";
    EXPECT_EQ(changes, 3);
    doc->setSynchronizationIdentifier(QStringLiteral("first"));
    doc->setSynchronizationIdentifier(QStringLiteral("second"));
    // The first identifier stays; a later one is ignored and does not replace it.
    EXPECT_EQ(doc->synchronizationIdentifier(), QStringLiteral("first"));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The order of the attempts matters because nearly any byte sequence is valid in an 8-bit
// encoding. Those guesses must come last, after the tests that can fail: a byte order mark, the
// pattern of zero bytes, and strict UTF-8.
TEST(CVDecodeTextData, AMarkOrZeroBytesThenValidUTF8ThenTheDefaultThenUTF8ThenMacRomanOrLatin1)
{
    struct Case {
        const char *name;
        QByteArray data;
        QVariant defaultEncoding;
        QString text;
    };
    // Lengths are given explicitly because the text contains zero bytes, at which the constructor
    // would otherwise stop. FF FE marks little-endian order, so 68 00 E9 00 reads as U+0068 and
    // U+00E9.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("h\0\xE9\0", 4);
    const QByteArray utf16BE = QByteArray("\xFE\xFF\0h\0\xE9", 6);
    const QString macRoman = QStringLiteral("macintosh");
    // Byte E9 shows how the 8-bit guess works. In "Caf E9" it is read as Latin 1, giving é. With
    // 81 in front, a byte Windows Latin 1 leaves unused, the whole text becomes Mac Roman and the
    // same E9 gives È. In the unmarked UTF-16 case the space before E5 is no blank but the byte
    // 20, which with 14 forms U+2014. The UTF-8 mark is a separate literal because the letters of
    // "caf" are hex digits and would extend the escape.
    for (const Case &c : {Case{"UTF-16 with a mark, default ASCII", utf16, QStringLiteral("us-ascii"), QStringLiteral("h\u00e9")},
                          Case{"UTF-16 with a mark, default Mac Roman", utf16, macRoman, QStringLiteral("h\u00e9")},
                          Case{"big-endian UTF-16 with a mark, default Mac Roman", utf16BE, macRoman, QStringLiteral("h\u00e9")},
                          Case{"UTF-16 without a mark, default Mac Roman",
                               QByteArray("C\0a\0f\0\xE9\0\n\0\t\0\x14 \xE5\x65", 16), macRoman,
                               QStringLiteral("Caf\u00e9\n\t\u2014\u65e5")},
                          Case{"big-endian UTF-16 without a mark", QByteArray("\0C\0a\0f\0\xE9\0\n\0\t\x20\x14\x65\xE5", 16),
                               QVariant(), QStringLiteral("Caf\u00e9\n\t\u2014\u65e5")},
                          Case{"a zero byte in 8-bit text is not UTF-16", QByteArray("abc\0def\n", 8), QVariant(),
                               QString::fromLatin1("abc\0def\n", 8)},
                          Case{"UTF-8 with a mark, default Mac Roman", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9"), macRoman,
                               QStringLiteral("caf\u00e9")},
                          Case{"valid UTF-8, default Mac Roman", QByteArray("caf\xC3\xA9 \xE2\x80\x94"), macRoman,
                               QStringLiteral("caf\u00e9 \u2014")},
                          Case{"invalid UTF-8, default Mac Roman", QByteArray("caf\x8E"), macRoman, QStringLiteral("caf\u00e9")},
                          Case{"invalid UTF-8 is Mac Roman", QByteArray("caf\x8E"), QVariant(), QStringLiteral("caf\u00e9")},
                          Case{"Mac Roman's letters", QByteArray("Caf\x8E na\x95ve Zo\x91"), QVariant(),
                               QStringLiteral("Caf\u00e9 na\u00efve Zo\u00eb")},
                          Case{"or Latin 1's", QByteArray("Caf\xE9\n\tZo\xEB"), QVariant(), QStringLiteral("Caf\u00e9\n\tZo\u00eb")},
                          Case{"or Windows Latin 1's, quotes and all", QByteArray("Caf\xE9 \x93quoted\x94 na\xEFve"), QVariant(),
                               QStringLiteral("Caf\u00e9 \u201cquoted\u201d na\u00efve")},
                          Case{"a byte Windows does not use is Mac Roman", QByteArray("\x81 Caf\xE9"), QVariant(),
                               QStringLiteral("\u00c5 Caf\u00c8")},
                          Case{"UTF-8", QByteArray("caf\xC3\xA9"), QVariant(), QStringLiteral("caf\u00e9")},
                          Case{"the default wins over invalid UTF-8", QByteArray("caf\xE9"), QStringLiteral("iso-8859-1"),
                               QStringLiteral("caf\u00e9")},
                          Case{"empty", QByteArray(), macRoman, QString()}}) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> text = CVDecodeTextData(c.data, c.defaultEncoding);
        // Checked before the value is used. Empty data also has to give a value, an empty string,
        // and not the absence of a result.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

} // namespace

#include "Platform/Foundation/ManualTimerSource.h"

namespace {

TEST_F(DocumentFixture, TheOutlinesAutosaveTimerWritesTheBackupAndLeavesTheDocumentEdited)
{
    platform::ManualTimerSource timers;
    // Installed before the document exists, so that the outline's autosave timer is created on
    // this source and runs only when advance() is called.
    platform::TimerSource::setShared(&timers);
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    WindowDouble window;
    doc->setDelegate(&window);
    const QString file = path(QStringLiteral("timer.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    const auto onDisk = tree(file);
    doc->outline()->setAutosaveInterval(30);

    CVItem *row = doc->outline()->rootItem()->firstChild();
    // A real edit through the item, closed as an undo group, so that the document becomes edited
    // by the normal route and not by a direct change count.
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("edited"))), doc->outline()->outlineColumn());
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    // Drops what the save and the edit recorded, so the checks below see only what the timer
    // causes.
    window.titles.clear();
    window.editedCalls.clear();
    // One second past the interval of 30, enough for a single firing without waiting in real time.
    timers.advance(31);
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(file));
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(tree(file), onDisk);
    // value(0) gives an empty string if nothing was recorded, so a missing title fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(window.titles.value(0), QStringLiteral("Backing up"));
    EXPECT_TRUE(window.editedCalls.isEmpty()) << "the window keeps its edited mark";

    // A save deletes the backup.
    ASSERT_TRUE(save(doc.get(), file));
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    // The window double and the timer source are locals. The delegate is cleared, the document
    // closed and the shared source reset before they are destroyed, so nothing is left pointing at
    // them.
    doc->setDelegate(nullptr);
    doc->close();
    platform::TimerSource::setShared(nullptr);
}

// Opened through a link and directly, one file became two documents, and
// saving both lost one set of edits.
TEST_F(DocumentFixture, OneFileIsOneDocumentWhateverPathReachesIt)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one")});
    const QString file = path(QStringLiteral("real.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(file, path(QStringLiteral("link.cv3"))));
    // This link leads back to the folder that contains sub, so sub/folder-link/real.cv3 reaches
    // the same file through a linked folder, while link.cv3 is itself a link.
    ASSERT_TRUE(QFile::link(dir.path(), path(QStringLiteral("sub/folder-link"))));
    platform::DocumentController *controller = platform::DocumentController::shared();
    platform::Document *first = controller->openDocumentWithContentsOfFileDisplay(file, false);
    ASSERT_TRUE(first);
    for (const QString &other : {path(QStringLiteral("link.cv3")), path(QStringLiteral("sub/folder-link/real.cv3")),
                                 path(QStringLiteral("sub/../real.cv3"))}) {
        // Compares pointers: opening has to return the existing document, not an equal second one.
        // The lookup after it must agree without opening anything.
        EXPECT_EQ(controller->openDocumentWithContentsOfFileDisplay(other, false), first) << other.toStdString();
        EXPECT_EQ(controller->documentForFileName(other), first) << other.toStdString();
    }
    EXPECT_EQ(controller->documents().size(), 1u);
    // A file of the same name elsewhere is another document.
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("sub/real.cv3"))));
    // Both files are called real.cv3, so matching on the last part of the path alone would wrongly
    // find the first document here.
    EXPECT_EQ(controller->documentForFileName(path(QStringLiteral("sub/real.cv3"))), nullptr);
}

// A file opened through a link (a relative one, a chain of two) was read as
// the link itself and refused as not valid; it opens, and a save writes the
// file the link names, leaving the link a link.
TEST_F(DocumentFixture, AFileOpenedThroughALinkOpensAndSavesTheFileItNames)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("synced"))));
    const QString file = path(QStringLiteral("synced/Notes.cv3"));
    ASSERT_TRUE(save(newDocument({QStringLiteral("one")}).get(), file));
    // Calls symlink directly to store a relative target. The system resolves it against the folder
    // the link is in, not the working directory, so the link has to be followed with that in mind.
    ASSERT_EQ(::symlink("synced/Notes.cv3", QFile::encodeName(path(QStringLiteral("Notes.cv3"))).constData()), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Notes.cv3")), path(QStringLiteral("Chained.cv3"))));
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const QString &link : {path(QStringLiteral("Notes.cv3")), path(QStringLiteral("Chained.cv3"))}) {
        SCOPED_TRACE(link.toStdString());
        auto *opened = dynamic_cast<CVDocument *>(controller->openDocumentWithContentsOfFileDisplay(link, false));
        ASSERT_TRUE(opened) << controller->lastOpenError().toStdString();
        EXPECT_EQ(rows(opened), QStringList{"one"});
        // The document takes the name of the final file, so the save below goes to that file.
        // Writing to the link's own path could put a regular file in its place.
        EXPECT_EQ(opened->fileName(), QFileInfo(file).absoluteFilePath());
        addRow(opened, QStringLiteral("two"));
        ASSERT_TRUE(save(opened, opened->fileName()));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        Ref<CVDocument> again = open(file);
        ASSERT_TRUE(again);
        // Only the first two rows are compared, the original one and the one just added.
        EXPECT_EQ(rows(again.get()).mid(0, 2), (QStringList{"one", "two"}));
        opened->close();
        // Puts the file back to its single row, after the opened document is closed, so that the
        // second link starts from the same content as the first.
        Ref<CVDocument> reset = newDocument({QStringLiteral("one")});
        ASSERT_TRUE(save(reset.get(), file));
    }
    // A link to nothing says so.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone.cv3")), path(QStringLiteral("Dangling.cv3"))));
    // The link can be made although gone.cv3 does not exist. The error has to speak of the missing
    // target and not of an invalid document.
    EXPECT_FALSE(controller->openDocumentWithContentsOfFileDisplayReportingErrors(path(QStringLiteral("Dangling.cv3")), false, false));
    EXPECT_EQ(controller->lastOpenError(), QStringLiteral("The file its link points to does not exist."));
}

// A file of a newer format version was refused as "Cannot open file" without
// the question whether to open it all the same.
TEST_F(DocumentFixture, AFileOfANewerVersionAsksBeforeItOpens)
{
    // This test needs the application's own controller in place of the shared one, together with a
    // factory for the documents it opens. Creating windows is turned off so that opening only
    // reads.
    auto *controller = new CVDocumentController;
    platform::DocumentController::setShared(controller);
    controller->setShouldCreateUI(false);
    controller->registerDocumentTypes([] { return Ref<platform::Document>(platform::make<CVDocument>()); });
    Ref<CVDocument> doc = newDocument({QStringLiteral("from the future")});
    // Written flat so that the path is one XML file whose bytes can be altered; a package would be
    // a folder.
    doc->setShouldWriteAsWrapper(false);
    const QString file = path(QStringLiteral("newer.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    QByteArray xml = bytes(file);
    // Makes sure the text to be replaced is present. Without it the replacement would do nothing,
    // and a file of the current version would be opened with no question.
    ASSERT_TRUE(xml.contains("namespace/Corvel/v3"));
    writeFile(file, xml.replace("namespace/Corvel/v3", "namespace/Corvel/v4"));

    user.alertAnswers << platform::Alert::AlternateReturn; // Cancel
    EXPECT_FALSE(controller->openDocumentWithContentsOfFileDisplayReportingErrors(file, false, false));
    // One alert only: after Cancel the failed open is not reported a second time.
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_EQ(user.alertTitles[0], QStringLiteral("'newer.cv3' was written by a newer version of 'Corvel'"));
    EXPECT_TRUE(user.alertMessages[0].startsWith(QStringLiteral("The file was written with version 4 ")))
        << user.alertMessages[0].toStdString();

    // The earlier refusal is not remembered, so the same file asks again. Only the version in the
    // namespace differs, which is why the row can still be read.
    user.alertAnswers << platform::Alert::DefaultReturn; // Open File
    auto *opened = dynamic_cast<CVDocument *>(controller->openDocumentWithContentsOfFileDisplayReportingErrors(file, false, false));
    ASSERT_TRUE(opened) << controller->lastOpenError().toStdString();
    EXPECT_EQ(rows(opened), QStringList{"from the future"});
    // The prompt is a default of the importer class and would otherwise stay in effect for later
    // tests.
    CVXMLImporter::setDefaultVersionPrompt(nullptr);
}

} // namespace
