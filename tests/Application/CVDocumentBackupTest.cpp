// The autosave backup is the only copy of unsaved edits: which roads keep it
// and which drop it.
#include "CVDocumentTestSupport.h"

#include "Application/CVController.h"
#include "Application/CVTerminationSignals.h"
#include "Model/CVColumn.h"
#include "Model/CVItemSorter.h"
#include "Model/CVOutlineFind.h"
#include "Varn/Foundation/VAFindPattern.h"
#include "support/LogCapture.h"
#include "Platform/Foundation/ManualTimerSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace doctest;

namespace {

// An export and a revert the user cancels left the edits without their
// backup (and without the timer that would write it again).
TEST_F(DocumentFixture, AnExportAndACancelledRevertKeepTheBackupARevertDropsIt)
{
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    // A package: its write is where the failure is injected.
    doc->setShouldWriteAsWrapper(true);
    const QString file = path(QStringLiteral("kept.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    doc->outline()->setAutosaveInterval(30);
    CVItem *row = doc->outline()->rootItem()->firstChild();
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("edited"))), doc->outline()->outlineColumn());
    platform::UndoManager::endTopLevelGroupings();
    timers.advance(31);
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));

    platform::Panel::setDriver([&](platform::Panel &) -> std::optional<platform::Panel::Answer> {
        return platform::Panel::Answer{platform::Panel::OKButton, {path(QStringLiteral("export.cv3"))}, {}};
    });
    doc->saveDocumentTo(nullptr);
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("export.cv3"))));
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(file)) << "an export does not write the document's file";
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(doc->outline()->isAutosaveTimerRunning());

    user.alertAnswers << platform::Alert::AlternateReturn; // Cancel
    doc->revertDocumentToSaved(nullptr);
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(file));
    EXPECT_EQ(rows(doc.get()), QStringList{"edited"});

    user.alertTitles.clear();
    user.alertAnswers << platform::Alert::DefaultReturn; // Revert
    doc->revertDocumentToSaved(nullptr);
    EXPECT_EQ(rows(doc.get()), QStringList{"saved"});
    EXPECT_EQ(user.alertTitles.size(), 1) << "the backup the user reverts from is not offered";
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    EXPECT_FALSE(doc->isDocumentEdited());
    doc->close();
    platform::TimerSource::setShared(nullptr);
}

// Edits autosaved and then undone came back as a backup after a crash.
TEST_F(DocumentFixture, UndoingBackToTheSavedStateDropsTheBackupAnEditStillThereKeepsIt)
{
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    const QString file = path(QStringLiteral("undone.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    doc->outline()->setAutosaveInterval(30);
    CVItem *row = doc->outline()->rootItem()->firstChild();
    for (const char *topic : {"first", "second"}) {
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(topic))),
                               doc->outline()->outlineColumn());
        platform::UndoManager::endTopLevelGroupings();
    }
    timers.advance(31);
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));

    doc->undoManager()->undo();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(file)) << "the first edit is still there";
    doc->undoManager()->undo();
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(rows(doc.get()), QStringList{"saved"});
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file)) << "nothing the user took back is offered";
    // A timer started before the undo (by the undo of the first edit) still runs out.
    doc->performAutosave();
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file)) << "no later autosave writes the file's own state back";
    doc->undoManager()->redo();
    timers.advance(31);
    EXPECT_TRUE(CVAutosaveBackups::hasBackup(file)) << "an edit redone is kept again";
    doc->close();
    platform::TimerSource::setShared(nullptr);
}

// Untitled documents were never autosaved: a crash lost all their work.
TEST_F(DocumentFixture, AnUntitledDocumentHasABackupOfItsOwnUntilItIsSavedOrClosed)
{
    Ref<CVDocument> draft = newDocument({QStringLiteral("draft")});
    draft->updateChangeCount(platform::Document::ChangeDone);
    draft->performAutosave();
    EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
    const QStringList left = CVAutosaveBackups::untitledBackupIdentifiers();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first(), draft->untitledBackupIdentifier());

    // What the next start reads: the same rows, untitled, still to be saved,
    // and still that backup's document.
    auto restored = platform::make<CVDocument>();
    ASSERT_TRUE(restored->readFromUntitledBackup(left.first())) << restored->lastError().toStdString();
    EXPECT_EQ(rows(restored.get()), QStringList{"draft"});
    EXPECT_TRUE(restored->fileName().isEmpty());
    EXPECT_TRUE(restored->lastLoadWasFromAutosave());
    EXPECT_EQ(restored->untitledBackupIdentifier(), left.first());
    addRow(restored.get(), QStringLiteral("more"));
    restored->performAutosave();
    EXPECT_EQ(CVAutosaveBackups::untitledBackupIdentifiers(), left) << "the same backup, rewritten";

    // Closed without saving: the backup goes with it.
    restored->close();
    EXPECT_TRUE(CVAutosaveBackups::untitledBackupIdentifiers().isEmpty());

    // Saved: the untitled backup goes, the file's own takes over.
    Ref<CVDocument> second = newDocument({QStringLiteral("second")});
    second->updateChangeCount(platform::Document::ChangeDone);
    second->performAutosave();
    ASSERT_EQ(CVAutosaveBackups::untitledBackupIdentifiers().size(), 1);
    ASSERT_TRUE(save(second.get(), path(QStringLiteral("second.cv3"))));
    EXPECT_TRUE(CVAutosaveBackups::untitledBackupIdentifiers().isEmpty());
    EXPECT_TRUE(second->untitledBackupIdentifier().isEmpty());
    second->close();
    draft->close();
}

// At a session end or a termination signal nobody can answer the review:
// closing all documents deleted the edits' only backup.
TEST_F(DocumentFixture, DocumentsClosedWithoutTheReviewKeepTheirEditsInBackups)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    Ref<CVDocument> titled = newDocument({QStringLiteral("saved")});
    const QString file = path(QStringLiteral("titled.cv3"));
    ASSERT_TRUE(save(titled.get(), file));
    addRow(titled.get(), QStringLiteral("unsaved"));
    titled->updateChangeCount(platform::Document::ChangeDone);
    Ref<CVDocument> untitled = newDocument({QStringLiteral("untitled work")});
    untitled->updateChangeCount(platform::Document::ChangeDone);
    Ref<CVDocument> clean = newDocument({QStringLiteral("clean")});
    ASSERT_TRUE(save(clean.get(), path(QStringLiteral("clean.cv3"))));
    for (CVDocument *doc : {titled.get(), untitled.get(), clean.get()})
        controller->addDocument(doc);
    const auto onDisk = tree(file);

    CVController::closeAllDocuments();
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(tree(file), onDisk) << "never silently into the file";
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(path(QStringLiteral("clean.cv3"))));
    const QStringList untitledBackups = CVAutosaveBackups::untitledBackupIdentifiers();
    ASSERT_EQ(untitledBackups.size(), 1);

    // The next start offers both, as after a crash.
    ASSERT_TRUE(backdate(file));
    user.alertAnswers << platform::Alert::DefaultReturn;
    Ref<CVDocument> reopened = open(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(rows(reopened.get()), (QStringList{"saved", "unsaved"}));
    auto restored = platform::make<CVDocument>();
    ASSERT_TRUE(restored->readFromUntitledBackup(untitledBackups.first()));
    EXPECT_EQ(rows(restored.get()), QStringList{"untitled work"});

    // The quit review's own closing ("Don't Save") still drops the backup.
    controller->addDocument(restored.get());
    CVController::closeAllDocuments(CVController::Closing::DiscardUnreviewedEdits);
    EXPECT_TRUE(CVAutosaveBackups::untitledBackupIdentifiers().isEmpty());
}

QStringList backupRows(const QString &key)
{
    const Ref<platform::FileWrapper> wrapper = CVAutosaveBackups::fileWrapperFromBackup(key);
    if (!wrapper)
        return {QStringLiteral("(no backup)")};
    auto doc = platform::make<CVDocument>();
    if (!doc->loadFileWrapperRepresentation(wrapper.get(), CVXMLDocumentType))
        return {QStringLiteral("(unreadable backup)")};
    QStringList result;
    for (const auto &child : doc->outline()->rootItem()->children())
        result << child->stringValueForOutlineColumn();
    return result;
}

// Save As over a file whose crash backup was left behind kept that backup
// until the outline closed: a crash before then offered the old edits over
// what had just been saved. The backup of a window still open on that file
// with unsaved edits is that window's only copy and stays.
TEST_F(DocumentFixture, SaveAsOverAnotherFileDropsItsStaleBackupButNotAnOpenWindowsEdits)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    const struct {
        const char *name;
        bool stillOpen;
    } cases[] = {
        {"a backup an ending left", false},
        {"a window still open on the file with unsaved edits", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QStringLiteral("target.cv3"));
        Ref<CVDocument> before = newDocument({QStringLiteral("old")});
        ASSERT_TRUE(save(before.get(), target));
        addRow(before.get(), QStringLiteral("old unsaved edit"));
        before->updateChangeCount(platform::Document::ChangeDone);
        controller->addDocument(before.get());
        if (c.stillOpen)
            before->performAutosave();
        else
            CVController::closeAllDocuments(); // as at an ending: the edits wait in the backup
        ASSERT_EQ(backupRows(target), (QStringList{"old", "old unsaved edit"}));

        Ref<CVDocument> other = newDocument({QStringLiteral("new")});
        ASSERT_TRUE(save(other.get(), path(QStringLiteral("draft.cv3"))));
        ASSERT_TRUE(save(other.get(), target, platform::Document::SaveAsOperation));
        EXPECT_EQ(other->fileName(), target);
        EXPECT_EQ(CVAutosaveBackups::hasBackup(target), c.stillOpen);

        if (!c.stillOpen) {
            // A crash now, and the file opens as saved, with no question.
            ASSERT_TRUE(backdate(target));
            user.alertTitles.clear();
            Ref<CVDocument> reopened = open(target);
            ASSERT_TRUE(reopened);
            EXPECT_EQ(rows(reopened.get()), QStringList{"new"});
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(QLatin1Char('|')).toStdString();
            reopened->close();
            other->close();
        } else {
            EXPECT_EQ(backupRows(target), (QStringList{"old", "old unsaved edit"}));
            controller->addDocument(other.get());
            CVController::closeAllDocuments(CVController::Closing::DiscardUnreviewedEdits);
        }
        CVAutosaveBackups::deleteAllBackups(target);
        QFile::remove(target);
        QFile::remove(path(QStringLiteral("draft.cv3")));
    }
}

// The backup an ending kept stayed kept for good: a second ending wrote
// nothing (the edits between were lost), and "Don't Save" left the
// discarded edits to be offered at the next start.
TEST_F(DocumentFixture, EachEndingWritesTheCurrentStateAndTheUsersDiscardDropsTheBackup)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    Ref<CVDocument> titled = newDocument({QStringLiteral("saved")});
    const QString file = path(QStringLiteral("titled.cv3"));
    ASSERT_TRUE(save(titled.get(), file));
    Ref<CVDocument> untitled = newDocument({QStringLiteral("draft")});
    untitled->updateChangeCount(platform::Document::ChangeDone);
    for (CVDocument *doc : {titled.get(), untitled.get()})
        controller->addDocument(doc);

    addRow(titled.get(), QStringLiteral("first"));
    titled->updateChangeCount(platform::Document::ChangeDone);
    CVController::keepBackupsOfEditedDocuments();
    EXPECT_EQ(backupRows(file), (QStringList{"saved", "first"}));
    addRow(titled.get(), QStringLiteral("second"));
    addRow(untitled.get(), QStringLiteral("more"));
    CVController::keepBackupsOfEditedDocuments();
    EXPECT_EQ(backupRows(file), (QStringList{"saved", "first", "second"})) << "the second ending writes again";
    ASSERT_FALSE(untitled->untitledBackupIdentifier().isEmpty());
    EXPECT_EQ(backupRows(CVAutosaveBackups::untitledBackupKey(untitled->untitledBackupIdentifier())),
              (QStringList{"draft", "more"}));

    // The session went on; the user closes both and answers "Don't Save".
    for (CVDocument *doc : {titled.get(), untitled.get()}) {
        user.alertAnswers << platform::Alert::AlternateReturn;
        bool closed = false;
        doc->canCloseDocumentWithDelegate([&](platform::Document *document, bool shouldClose) {
            if ((closed = shouldClose))
                document->close();
        });
        EXPECT_TRUE(closed);
    }
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file)) << "nothing discarded is offered again";
    EXPECT_TRUE(CVAutosaveBackups::untitledBackupIdentifiers().isEmpty());

    // "Discard Changes" of the quit review after an ending does the same.
    Ref<CVDocument> reopened = open(file);
    ASSERT_TRUE(reopened);
    addRow(reopened.get(), QStringLiteral("discarded"));
    reopened->updateChangeCount(platform::Document::ChangeDone);
    controller->addDocument(reopened.get());
    CVController::keepBackupsOfEditedDocuments();
    ASSERT_TRUE(CVAutosaveBackups::hasBackup(file));
    CVController::closeAllDocuments(CVController::Closing::DiscardUnreviewedEdits);
    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
}

// A backup that could not be written at the ending (a full disk) was
// followed by the close deleting the older backup: maybe the only copy.
TEST_F(DocumentFixture, ABackupTheEndingCannotWriteLeavesTheOlderOneInPlace)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    Ref<CVDocument> doc = newDocument({QStringLiteral("saved")});
    // A package: its write is where the failure is injected.
    doc->setShouldWriteAsWrapper(true);
    const QString file = path(QStringLiteral("kept.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    controller->addDocument(doc.get());
    addRow(doc.get(), QStringLiteral("autosaved"));
    doc->updateChangeCount(platform::Document::ChangeDone);
    doc->performAutosave();
    ASSERT_EQ(backupRows(file), (QStringList{"saved", "autosaved"}));
    addRow(doc.get(), QStringLiteral("lost with the disk"));

    LogCapture log;
    platform::FileWrapper::setFailNextPackageSwapForTesting(true);
    CVController::closeAllDocuments();
    platform::FileWrapper::setFailNextPackageSwapForTesting(false);
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(backupRows(file), (QStringList{"saved", "autosaved"})) << "the older backup is still there";
    EXPECT_TRUE(log.contains(QStringLiteral("kept.cv3"))) << log.joined().toStdString();
}

// Another Corvel of the same user (another session: no bus between them) with
// the same outline open: the backup holding its edits was offered here as a
// crash's, "Use Last Saved" deleted it, and autosaves here replaced it.
TEST_F(DocumentFixture, ABackupAnotherCorvelKeepsIsNeitherOfferedNorReplacedNorDeleted)
{
    const QString file = path(QStringLiteral("shared.cv3"));
    const QString elsewhere = path(QStringLiteral("their-state.cv3"));
    for (const auto &[where, topics] : {std::pair{file, QStringList{"saved"}}, std::pair{elsewhere, QStringList{"saved", "theirs"}}}) {
        Ref<CVDocument> doc = newDocument(topics);
        ASSERT_TRUE(save(doc.get(), where));
        doc->close();
    }
    // Their backup, as the other Corvel leaves it, and the lock it holds on it while it runs: an open
    // file description lock conflicts with another description in this process as with another process.
    const QString backup = CVAutosaveBackups::backupPathForFile(file);
    ASSERT_TRUE(QDir().mkpath(CVAutosaveBackups::directory()));
    ASSERT_TRUE(QFile::copy(elsewhere, backup));
    QFile index(backup + QStringLiteral(".path"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(QFileInfo(file).canonicalFilePath().toUtf8());
    index.close();
    const QByteArray theirs = bytes(backup);
    const int theirLock = ::open(QFile::encodeName(backup + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(theirLock, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(theirLock, F_OFD_SETLK, &lock), 0);

    EXPECT_FALSE(CVAutosaveBackups::hasBackup(file));
    Ref<CVDocument> doc = open(file);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(user.alertTitles.isEmpty()) << "offered: " << user.alertTitles.join(u'|').toStdString();
    EXPECT_EQ(rows(doc.get()), QStringList{"saved"});

    addRow(doc.get(), QStringLiteral("mine"));
    doc->updateChangeCount(platform::Document::ChangeDone);
    doc->performAutosave();
    EXPECT_EQ(bytes(backup), theirs) << "an autosave here replaced their backup";
    EXPECT_TRUE(user.alertMessages.isEmpty()) << user.alertMessages.join(u'|').toStdString();
    // Its own edits are kept all the same, as an untitled document's for the next start.
    ASSERT_FALSE(doc->untitledBackupIdentifier().isEmpty());
    EXPECT_EQ(CVAutosaveBackups::untitledBackupIdentifiers(), QStringList{doc->untitledBackupIdentifier()});

    // Ended, the other Corvel leaves its edits for its next start: still not replaced by a document that never read them.
    ::close(theirLock);
    addRow(doc.get(), QStringLiteral("more of mine"));
    doc->performAutosave();
    EXPECT_EQ(bytes(backup), theirs) << "an autosave here replaced the backup an ended Corvel kept";
    EXPECT_EQ(backupRows(CVAutosaveBackups::untitledBackupKey(doc->untitledBackupIdentifier())),
              (QStringList{"saved", "mine", "more of mine"}));
    user.alertAnswers << platform::Alert::AlternateReturn; // Don't Save
    bool closed = false;
    doc->canCloseDocumentWithDelegate([&](platform::Document *document, bool shouldClose) {
        if ((closed = shouldClose))
            document->close();
    });
    ASSERT_TRUE(closed);
    EXPECT_EQ(bytes(backup), theirs) << "Don't Save here deleted their backup";
    EXPECT_TRUE(CVAutosaveBackups::untitledBackupIdentifiers().isEmpty()) << "what was discarded here stays discarded";

    // The next open offers them.
    user.alertTitles.clear();
    Ref<CVDocument> next = open(file);
    ASSERT_TRUE(next);
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_TRUE(user.alertTitles.first().startsWith(QStringLiteral("The document \"shared.cv3\" has an automatically saved backup")))
        << user.alertTitles.first().toStdString();
    EXPECT_EQ(rows(next.get()), (QStringList{"saved", "theirs"}));
    addRow(next.get(), QStringLiteral("more"));
    next->updateChangeCount(platform::Document::ChangeDone);
    next->performAutosave();
    EXPECT_EQ(backupRows(file), (QStringList{"saved", "theirs", "more"})) << "taken up, the backup is this one's to write";
    next->close();
}

// The signal reaches the event loop, not the handler's own context.
TEST(CVTerminationSignals, ATerminationSignalBecomesACallOnTheEventLoop)
{
    QList<int> received;
    CVTerminationSignals::install([&](int number) { received << number; });
    std::raise(SIGTERM);
    EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the signal handler";
    QElapsedTimer waited;
    waited.start();
    while (received.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    CVTerminationSignals::install(nullptr);
    EXPECT_EQ(received, QList<int>{SIGTERM});
}

int g_askedBeforeTheSignal = 0;

void addChild(CVItem *row, const char *topic)
{
    CVOutline *outline = row->outline();
    Ref<CVItem> child = outline->newItem();
    row->addChildItem(child.get());
    child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromUtf8(topic))), outline->outlineColumn());
}

QStringList topics(CVItem *row)
{
    QStringList result;
    for (const auto &child : row->children())
        result << child->stringValueForOutlineColumn();
    return result;
}

// The signal comes as the command asks for the g_askedBeforeTheSignal-th time (the third: two cells or rows into it).
bool signalComesOnTheAskingSet()
{
    if (--g_askedBeforeTheSignal == 0)
        std::raise(SIGTERM);
    return CVTerminationSignals::signalWaiting();
}

// A signal that comes during a Replace All or a sort stops it: the signal is
// answered with the outline as it was before the command, never half of it.
// The sorts the outline does by itself under Keep Sorted stop likewise: the
// sort order a change of it brought goes back with the rows, and a command
// in a burst of script commands (one undo step) goes back with the burst. A
// re-sort that only follows an edit takes back nothing but its own moves.
TEST_F(DocumentFixture, ASignalDuringReplaceAllOrSortIsAnsweredWithTheOutlineBeforeIt)
{
    const QStringList rowsMade{"pear b", "apple b", "fig b", "kiwi b"};
    const auto topLevel = [](CVDocument *doc) {
        QList<CVItem *> items;
        for (const auto &child : doc->outline()->rootItem()->children())
            items << child.get();
        return items;
    };
    const auto setTopic = [](CVItem *row, const char *topic) {
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromUtf8(topic))), row->outline()->outlineColumn());
    };
    const auto replaceAll = [topLevel](CVDocument *doc) {
        auto pattern = platform::make<VAFindPattern>(QStringLiteral("b"), false, false, false, false);
        pattern->setReplacementString(QStringLiteral("c"));
        CVOutlineFind::replaceAllOfPattern(pattern.get(), topLevel(doc), doc->outline()->columns(), nullptr);
    };
    const auto keptSorted = [](CVDocument *doc) { doc->outline()->outlineColumn()->setSortOrder(-1); };
    struct Case {
        const char *name;
        std::function<void(CVDocument *)> before; // its own, earlier step
        std::function<void(CVDocument *)> command;
        int askedBeforeTheSignal;
        // An earlier command of the script burst the command joins; the
        // outline answered keeps it when the command is only the re-sort
        // that follows it.
        std::function<void(CVDocument *)> earlierInTheBurst = nullptr;
    };
    // Six askings in, a sort of every row has reordered the top rows and is
    // among the children of "pear b".
    const auto renameApple = [&](CVDocument *doc) {
        for (const auto &child : doc->outline()->rootItem()->children())
            if (child->stringValueForOutlineColumn() == u"apple b")
                setTopic(child.get(), "zebra b");
    };
    const auto sortedAgain = [](CVDocument *doc) { doc->outline()->rootItem()->sortChildrenIfNeededRecursively(true, true); };
    const Case cases[] = {
        {"Replace All", nullptr, replaceAll, 3},
        {"Sort", nullptr,
         [topLevel](CVDocument *doc) {
             doc->outline()->rootItem()->sortItemsByColumnOrdering(topLevel(doc), doc->outline()->outlineColumn(), -1);
         },
         3},
        {"Keep Sorted turned on", nullptr, keptSorted, 6},
        {"sort order changed", keptSorted, [](CVDocument *doc) { doc->outline()->outlineColumn()->setSortOrder(1); }, 6},
        {"sorted again after an edit",
         [&](CVDocument *doc) {
             keptSorted(doc);
             CVItem *root = doc->outline()->rootItem();
             for (const auto &child : root->children())
                 if (child->stringValueForOutlineColumn() == u"apple b")
                     setTopic(child.get(), "zebra b");
             setTopic(root->children().back()->firstChild(), "zz");
         },
         sortedAgain, 6},
        {"sorted again after an edit a script's burst holds", keptSorted, sortedAgain, 3, renameApple},
        {"Replace All after another command of its script burst", nullptr,
         [&](CVDocument *doc) {
             doc->undoManager()->setGroupsByEvent(false);
             setTopic(doc->outline()->rootItem()->firstChild(), "plum b");
             replaceAll(doc);
         },
         3},
    };
    CVOutlineFind::setStopAsked(&signalComesOnTheAskingSet, &CVTerminationSignals::answerPendingSignal);
    CVItemSorter::setStopAsked(&signalComesOnTheAskingSet, &CVTerminationSignals::answerPendingSignal);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CVDocument> doc = newDocument(rowsMade);
        for (const char *topic : {"c", "a", "b"})
            addChild(doc->outline()->rootItem()->firstChild(), topic);
        if (c.before)
            c.before(doc.get());
        platform::UndoManager::endTopLevelGroupings();
        if (c.earlierInTheBurst) {
            doc->undoManager()->setGroupsByEvent(false);
            c.earlierInTheBurst(doc.get());
        }
        const QStringList before = rows(doc.get());
        const QStringList childrenBefore = topics(doc->outline()->rootItem()->firstChild());
        const int sortOrderBefore = doc->outline()->outlineColumn()->sortOrder();
        QList<QStringList> answeredWith;
        CVTerminationSignals::install([&](int) { answeredWith << rows(doc.get()); });
        g_askedBeforeTheSignal = c.askedBeforeTheSignal;
        c.command(doc.get());
        EXPECT_LE(g_askedBeforeTheSignal, 0) << "the signal came during the command";
        // Unstopped, the command finished first and the loop answers the signal here.
        QElapsedTimer waited;
        waited.start();
        while (answeredWith.isEmpty() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        CVTerminationSignals::install(nullptr);
        EXPECT_EQ(answeredWith, QList<QStringList>{before}) << "answered once, with the rows as they were before";
        EXPECT_EQ(rows(doc.get()), before);
        EXPECT_EQ(topics(doc->outline()->rootItem()->firstChild()), childrenBefore);
        EXPECT_EQ(doc->outline()->outlineColumn()->sortOrder(), sortOrderBefore) << "the sort order goes back with the rows";
        if (c.earlierInTheBurst)
            EXPECT_TRUE(CVItemSorter::rowsLeftUnsorted(doc->outline())) << "the rows the edit upset are sorted as the backup is read";
        doc->undoManager()->setGroupsByEvent(true);
        platform::UndoManager::endTopLevelGroupings();
        doc->close();
    }
    CVOutlineFind::setStopAsked(nullptr, nullptr);
    CVItemSorter::setStopAsked(nullptr, nullptr);
}

} // namespace
