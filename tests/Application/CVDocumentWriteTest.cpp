/*
 * Saves outlines through the document's own save calls and compares what lands on disk, what the
 * user is told and what a reopened document holds. A typical test takes a document from
 * newDocument, writes it with save into the fixture's folder, then reads it back with bytes, tree
 * or open. Save panels are answered by a driver function a test installs, and alerts are collected
 * in the fixture's user object. Several tests change static state such as user defaults, injected
 * write failures, the resource path or the naming hooks, and set it back themselves because it
 * outlives the test.
 */
#include "CVDocumentTestSupport.h"

#include "Platform/AppKit/SavePanel.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileWriteFailure.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cerrno>
#include <sys/stat.h>

using namespace doctest;
using platform::FileWrapper;

namespace {

// Keeps the nine permission bits and masks off the file type, so a regular file's 0100644 reads as
// 0644. A failed stat gives -1, which equals no expected mode, so a file that was not written
// shows up as a mismatch.
int mode(const QString &file)
{
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// An embedded file in a text: an attachment holding its own file wrapper.
Ref<CVTextStorage> textWithFile(CVDocument *doc, const QString &name, const QByteArray &contents)
{
    // The bytes live in the wrapper, so a save needs no source file on disk. The preferred name is
    // set because embeddedFiles uses it as its map key.
    auto file = FileWrapper::createRegularFileWithContents(contents);
    file->setPreferredFilename(name);
    Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(file, doc);
    EXPECT_TRUE(attachment);
    auto text = platform::make<CVTextStorage>(QStringLiteral("see "));
    // The expectation above records a failure but does not leave the function, so this guard keeps
    // a null attachment from being inserted. With the text "see " the attachment lands at index 4,
    // not at the start.
    if (attachment)
        text->insertAttachmentCharacterIndex(attachment.get(), text->length());
    return text;
}

// The names and bytes of the embedded files of a text.
QMap<QString, QByteArray> embeddedFiles(CVTextStorage *text)
{
    QMap<QString, QByteArray> files;
    // A cell without styled text counts as having no files, so a lost value ends in a failed
    // comparison and not in a null dereference.
    if (!text)
        return files;
    // An attachment sits at one character position, so the text is walked index by index: for "see
    // " plus a file, indexes 0 to 3 give nothing and index 4 gives the file.
    for (qsizetype i = 0; i < text->length(); ++i) {
        auto *attachment = dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(i).get());
        // The cast gives null for plain characters and for other kinds of attachment, and an
        // attachment may have no wrapper. Two files of one name would leave one entry, as insert
        // replaces the earlier value.
        if (attachment && attachment->fileWrapper())
            files.insert(attachment->fileWrapper()->preferredFilename(), attachment->fileWrapper()->regularFileContents());
    }
    return files;
}

// Records what the document tells its attachments.
class RecordingAttachment : public CVTextAttachment {
public:
    // Built with neither wrapper nor address, since the tests look at the notices alone. It enters
    // itself in the document's list, so doc must not be null.
    explicit RecordingAttachment(CVDocumentInterface *doc) : CVTextAttachment(nullptr, QUrl(), doc)
    {
        doc->addAttachment(this);
    }
    void documentDidSaveSaveTypeIsAutosaveMainFileWrapper(CVDocumentInterface *, int saveType, bool isAutosave,
                                                          const platform::FileWrapper *) override
    {
        saves << qMakePair(saveType, isAutosave);
    }
    // Save type and autosave flag of each notice in the order they came, so a comparison also
    // catches a notice too many or in the wrong place.
    QList<QPair<int, bool>> saves;
};

// Covers the four combinations of package and compression, since the two settings are independent
// and both have to come back from the file.
TEST_F(DocumentFixture, SavedDocumentsReopenTheSameFlatCompressedAndAsPackages)
{
    struct Case {
        const char *name;
        bool package;
        bool compressed;
    };
    for (const Case &c : {Case{"flat", false, false}, Case{"compressed", false, true}, Case{"package", true, false},
                          Case{"compressed package", true, true}}) {
        SCOPED_TRACE(c.name);
        Ref<CVDocument> doc = newDocument({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
        doc->setShouldWriteAsWrapper(c.package);
        doc->outline()->setStoreCompressed(c.compressed);
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".cv3"));
        ASSERT_TRUE(save(doc.get(), file));
        EXPECT_EQ(QFileInfo(file).isDir(), c.package);
        // In a package the outline is the contents.xml inside the folder. Compression concerns
        // that file, so the same check of the first bytes serves both forms.
        const QByteArray index = bytes(c.package ? file + QStringLiteral("/contents.xml") : file);
        // 1f 8b are the two bytes a gzip stream starts with. Comparing with the flag checks both
        // ways: a plain save must not start with them.
        EXPECT_EQ(index.startsWith("\x1f\x8b"), c.compressed);

        Ref<CVDocument> back = open(file);
        ASSERT_TRUE(back);
        EXPECT_EQ(rows(back.get()), rows(doc.get()));
        EXPECT_EQ(back->shouldWriteAsWrapper(), c.package);
        EXPECT_EQ(back->outline()->storeCompressed(), c.compressed);
        // Reading builds rows through the model, but must not count as the user's work: a document
        // just opened has nothing to save and nothing to undo.
        EXPECT_FALSE(back->isDocumentEdited());
        EXPECT_FALSE(back->undoManager()->canUndo());
    }
}

// A file manager opens a file with Corvel but enters a folder: a new outline
// is one file until it holds an embedded file, then a package for good.
TEST_F(DocumentFixture, AnUntitledDocumentSavesFlatUntilItHoldsAnEmbeddedFileThenStaysAPackage)
{
    Ref<CVDocument> untitled = newDocument();
    user.panelAnswers << platform::Panel::Answer{platform::Panel::OKButton, {}, QStringLiteral("Plans")};
    // The panel starts in the save folder; answer into ours.
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        panel.setDirectoryPath(dir.path());
        // Takes the one queued answer off the list. takeFirst needs a list that is not empty, so
        // this save may bring up one panel and no second.
        return user.panelAnswers.takeFirst();
    });
    bool saved = false;
    // The result is tested right after the call, so the save has to be finished, and the callback
    // run, by the time it returns.
    untitled->saveDocumentWithDelegate([&](platform::Document *, bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    const QString plans = path(QStringLiteral("Plans.cv3"));
    // The panel was answered with "Plans" alone; the save has to add the extension and take the
    // result as the document's name.
    EXPECT_EQ(untitled->fileName(), plans);
    EXPECT_TRUE(QFileInfo(plans).isFile());
    EXPECT_TRUE(bytes(plans).startsWith("<?xml")) << "a plain XML file";

    // Read back from disk it stays flat...
    Ref<CVDocument> reopened = open(plans);
    ASSERT_TRUE(reopened);
    // An ordinary row is added first, to show that a change and a save do not by themselves turn
    // the file into a package.
    addRow(reopened.get(), QStringLiteral("three"));
    ASSERT_TRUE(save(reopened.get(), reopened->fileName()));
    EXPECT_TRUE(QFileInfo(plans).isFile());
    // ...until it holds an embedded file, and then it stays a package.
    CVItem *row = addRow(reopened.get(), QString());
    row->setValueForColumn(CVObjectValue(textWithFile(reopened.get(), QStringLiteral("picture.png"), "PNGDATA")),
                           reopened->outline()->outlineColumn());
    ASSERT_TRUE(save(reopened.get(), reopened->fileName()));
    EXPECT_TRUE(QFileInfo(plans).isDir());
    EXPECT_TRUE(reopened->shouldWriteAsWrapper());
    // This replaces the text that held the picture, so no embedded file is left. The next save
    // must still write a folder: the form goes from flat to package and not back.
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("no file now"))),
                           reopened->outline()->outlineColumn());
    ASSERT_TRUE(save(reopened.get(), reopened->fileName()));
    EXPECT_TRUE(QFileInfo(plans).isDir());
}

// The three places are filled with different names and bytes, so a file that ends up in the wrong
// place fails the comparison.
TEST_F(DocumentFixture, EmbeddedFilesOfACellANoteAndTheTitleTravelInThePackage)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("row")});
    CVOutline *outline = doc->outline();
    ASSERT_TRUE(outline->noteColumn());
    CVItem *row = outline->rootItem()->firstChild();
    row->setValueForColumn(CVObjectValue(textWithFile(doc.get(), QStringLiteral("cell.png"), "cell bytes")), outline->outlineColumn());
    row->setValueForColumn(CVObjectValue(textWithFile(doc.get(), QStringLiteral("note.pdf"), "note bytes")), outline->noteColumn());
    // The title takes the attributed string, not the storage. The temporary storage lives until
    // the end of this statement, long enough for the call.
    outline->setOutlineTitle(textWithFile(doc.get(), QStringLiteral("café.txt"), "title bytes")->attributedString());
    doc->setShouldWriteAsWrapper(false); // the attachments alone make it a package

    const QString file = path(QStringLiteral("attached.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    ASSERT_TRUE(QFileInfo(file).isDir());
    const QMap<QString, QByteArray> files = tree(file);
    EXPECT_EQ(files.value(QStringLiteral("cell.png")), "cell bytes");
    EXPECT_EQ(files.value(QStringLiteral("note.pdf")), "note bytes");
    EXPECT_EQ(files.value(QStringLiteral("caf_.txt")), "title bytes") << "package names are ASCII";
    EXPECT_TRUE(files.contains(QStringLiteral("contents.xml")));

    Ref<CVDocument> back = open(file);
    ASSERT_TRUE(back);
    CVItem *backRow = back->outline()->rootItem()->firstChild();
    ASSERT_TRUE(backRow);
    // Whole maps are compared, not single entries, so a file that strayed here from the note or
    // the title would fail too.
    EXPECT_EQ(embeddedFiles(backRow->valueForColumn(back->outline()->outlineColumn()).textStorage()),
              (QMap<QString, QByteArray>{{QStringLiteral("cell.png"), "cell bytes"}}));
    EXPECT_EQ(embeddedFiles(backRow->valueForColumn(back->outline()->noteColumn()).textStorage()),
              (QMap<QString, QByteArray>{{QStringLiteral("note.pdf"), "note bytes"}}));
    // The title's file comes back under the name it had in the package: the é became an underscore
    // on writing and is not restored.
    EXPECT_EQ(embeddedFiles(back->outline()->outlineTitle()),
              (QMap<QString, QByteArray>{{QStringLiteral("caf_.txt"), "title bytes"}}));
}

// A folder needs execute permission to be entered, so a package gains it wherever its mode has
// read: 0644 has read bits 0444, which give 0111 and so 0755, while 0640 gives 0750. A flat file
// keeps its bits unchanged.
TEST_F(DocumentFixture, APackageCanBeEnteredWhereverItCanBeReadAndAFlatFileKeepsItsMode)
{
    struct Case {
        const char *name;
        bool package;
        int before;
        int after;
    };
    for (const Case &c : {Case{"p1.cv3", true, 0644, 0755}, Case{"p2.cv3", true, 0640, 0750}, Case{"f1.cv3", false, 0600, 0600},
                          Case{"f2.cv3", false, 0664, 0664}}) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        {
            // An empty flat file stands in the way first, so the save has a mode to take over, and
            // in the package cases a file to replace by a folder. The block closes it before the
            // save.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Set with chmod because the mode of a newly created file is cut by the process's umask,
        // which would make the starting value depend on the environment.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(c.before)), 0);
        Ref<CVDocument> doc = newDocument();
        doc->setShouldWriteAsWrapper(c.package);
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveAsOperation));
        EXPECT_EQ(mode(file), c.after);
    }
    // A new flat file gets 0644.
    Ref<CVDocument> doc = newDocument();
    doc->setShouldWriteAsWrapper(false);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("new.cv3"))));
    EXPECT_EQ(mode(path(QStringLiteral("new.cv3"))), 0644);
}

TEST_F(DocumentFixture, BaggageSurvivesAnInPlacePackageSaveOnly)
{
    // The names listed under this key are the extra files a package save carries over from the
    // package it replaces.
    platform::UserDefaults::standardUserDefaults().setStringArrayForKey({QStringLiteral("notes.txt")}, CVBaggageFilenamesKey);
    Ref<CVDocument> doc = newDocument();
    doc->setShouldWriteAsWrapper(true);
    const QString file = path(QStringLiteral("bag.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    {
        // Written into the package directly, without the document knowing. The block ends the
        // QFile, which flushes its buffer, so the bytes are on disk before the next save reads the
        // folder.
        QFile extra(file + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.write("keep me");
    }
    addRow(doc.get(), QStringLiteral("more"));
    ASSERT_TRUE(save(doc.get(), file));
    EXPECT_EQ(bytes(file + QStringLiteral("/notes.txt")), "keep me");
    // Saving under another name starts a new package, and the extra file stays with the old one.
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("elsewhere.cv3")), platform::Document::SaveAsOperation));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere.cv3/notes.txt"))));
    // The standard defaults are shared by the tests of this process, so the list is taken back for
    // those that follow.
    platform::UserDefaults::standardUserDefaults().setObjectForKey(QVariant(), CVBaggageFilenamesKey);
}

TEST_F(DocumentFixture, FailedWritesLeaveTheOldFileAsItWasAndTheDocumentEdited)
{
    Ref<CVDocument> doc = newDocument();
    doc->setShouldWriteAsWrapper(true);
    const QString file = path(QStringLiteral("safe.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    // Names and bytes of the good save. Both failures below are measured against this one
    // snapshot, since neither may change the package.
    const QMap<QString, QByteArray> before = tree(file);

    // The package cannot replace the old one (the file system refuses the swap).
    addRow(doc.get(), QStringLiteral("changed"));
    // Marked as edited by hand, so that the check after the failure shows that the failed save did
    // not clear the mark.
    doc->updateChangeCount(platform::Document::ChangeDone);
    platform::FileWrapper::setFailNextPackageSwapForTesting(true);
    EXPECT_FALSE(save(doc.get(), file));
    // Taken back in case the save gave up before reaching the swap, or the failure would hit a
    // later save.
    platform::FileWrapper::setFailNextPackageSwapForTesting(false);
    EXPECT_EQ(tree(file), before);
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_FALSE(user.alertTitles.isEmpty());
    EXPECT_TRUE(user.alertTitles.last().contains(QStringLiteral("could not be saved")));

    // An embedded file whose source vanished fails the save midway, with a reason.
    const QString source = path(QStringLiteral("source.bin"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("soon gone");
    }
    // Made from a path, not from bytes: its contents are still to be read from the source when the
    // save comes to it.
    Ref<FileWrapper> lazy = FileWrapper::createWithPath(source);
    ASSERT_TRUE(lazy);
    Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(lazy, doc.get());
    ASSERT_TRUE(attachment);
    auto text = platform::make<CVTextStorage>(QString());
    text->insertAttachmentCharacterIndex(attachment.get(), 0);
    addRow(doc.get(), QString())->setValueForColumn(CVObjectValue(text), doc->outline()->outlineColumn());
    // Removed after the attachment is in the outline and before the save, so it is the writing
    // itself that finds the source gone, with the package already begun.
    ASSERT_TRUE(QFile::remove(source));
    EXPECT_FALSE(save(doc.get(), file));
    EXPECT_EQ(tree(file), before);
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->lastError().isEmpty());
}

// Makes a plain save, a Save To and another plain save, and expects one notice for each: type 0,
// then 2, then 0, none of them an autosave.
TEST_F(DocumentFixture, AttachmentsHearEachSaveWithItsOperation)
{
    Ref<CVDocument> doc = newDocument();
    auto recorder = platform::make<RecordingAttachment>(doc.get());
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("a.cv3"))));
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("export.cv3")), platform::Document::SaveToOperation));
    ASSERT_TRUE(save(doc.get(), doc->fileName()));
    EXPECT_EQ(recorder->saves, (QList<QPair<int, bool>>{{0, false}, {2, false}, {0, false}}));
    // Save To writes a copy and leaves the document's own name alone, which is why the third save
    // above went to a.cv3 and not to export.cv3.
    EXPECT_EQ(doc->fileName(), path(QStringLiteral("a.cv3")));
    doc->removeAttachment(recorder.get());
}

TEST_F(DocumentFixture, AnAttachmentOutlivingItsDocumentForgetsIt)
{
    // Declared outside the block so that it outlives the document, whose Ref ends at the closing
    // brace.
    platform::Ref<RecordingAttachment> recorder;
    {
        Ref<CVDocument> doc = newDocument();
        recorder = platform::make<RecordingAttachment>(doc.get());
    }
    // Its own end must not reach back into the freed document.
    EXPECT_EQ(recorder->document(), nullptr);
}

TEST_F(DocumentFixture, ASaveCanBeVetoedAndAsksItsObserversOnce)
{
    Ref<CVDocument> doc = newDocument();
    // With a name set beforehand the save has a target without asking, and the test knows which
    // path to look for.
    doc->setFileName(path(QStringLiteral("veto.cv3")));
    int asked = 0;
    bool veto = true;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Bound to this document, so saves of others are not counted. The fixture serves as the
    // observer's identity, by which it is removed at the end.
    center.addObserver(this, CVDocumentWantsToSaveNotification, doc.get(), [&](const platform::Notification &) {
        ++asked;
        // The veto has to come from inside the notice, while the save is pending. Counting comes
        // first, so a refused save counts as well.
        if (veto)
            doc->preventPendingSaveOperation();
    });
    doc->saveDocument(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(doc->fileName()));
    // The observer stays and lets the second save through, which shows that a veto holds for one
    // save and is not remembered.
    veto = false;
    doc->saveDocument(nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QFileInfo::exists(doc->fileName()));
    // The callback refers to local variables of this test, so it must be gone before they are.
    center.removeObserver(this);
}

TEST_F(DocumentFixture, SavingShowsTheLongOperationAndTicks)
{
    Ref<CVDocument> doc = newDocument();
    WindowDouble window;
    doc->setDelegate(&window);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("ticks.cv3"))));
    // The list is compared whole, so a title repeated or out of order fails. An uncompressed save
    // must not mention compressing.
    EXPECT_EQ(window.titles, (QStringList{QStringLiteral("Saving"), QStringLiteral("Writing to disk")}));
    EXPECT_GT(window.ticks, 0);
    // One call with false: the window hears once that the document is no longer edited.
    EXPECT_EQ(window.editedCalls, QList<bool>{false});

    // A compressed save says so while the writer compresses.
    window.titles.clear();
    doc->outline()->setStoreCompressed(true);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("ticks.cv3"))));
    EXPECT_EQ(window.titles,
              (QStringList{QStringLiteral("Saving"), QStringLiteral("Compressing"), QStringLiteral("Writing to disk")}));
    // The window was declared after the document and is destroyed before it, so the document must
    // let go of it first.
    doc->setDelegate(nullptr);
}

// The writer ticks by its clock while it writes rows: one tick per 25 ms
// passed, whatever the number of rows, and none on a short write.
TEST_F(DocumentFixture, TheWriterTicksByItsClockWhileWritingRows)
{
    Ref<CVDocument> doc = newDocument();
    CVOutline *outline = doc->outline();
    for (int i = 0; i < 6400; ++i) {
        Ref<CVItem> item = outline->newItem();
        outline->rootItem()->addChildItem(item.get());
    }
    WindowDouble window;
    doc->setDelegate(&window);
    struct Case {
        // A step of 0 stands for a write so quick that the clock does not move.
        qint64 step; // milliseconds that pass between two readings of the clock
        int writerTicks;
    };
    // The writer reads the clock every 64 rows: 100 readings for 6,400 rows.
    for (const Case &c : {Case{0, 0}, Case{5, 20}, Case{25, 100}, Case{100, 100}}) {
        qint64 now = 0;
        // Time moves on by one step per reading and not by the machine's speed, which makes the
        // count exact. The clock is set anew for each case because it refers to that case's own
        // now.
        doc->setProgressClock([&now, step = c.step] { return now += step; });
        window.ticks = 0;
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("many.cv3"))));
        EXPECT_EQ(window.ticks, c.writerTicks + 2) << "step " << c.step; // and one before and after the writer
    }
    doc->setDelegate(nullptr);
}

TEST_F(DocumentFixture, UnknownTypesAndTheLegacyFormat)
{
    Ref<CVDocument> doc = newDocument();
    doc->setFileType(QStringLiteral("No Such Type"));
    EXPECT_FALSE(save(doc.get(), path(QStringLiteral("x.odd"))));
    // The message names the type as it was given, and the check below makes sure the refusal came
    // before a file was created.
    EXPECT_EQ(doc->lastError(), QStringLiteral("CVDocument: Don't know how to save type No Such Type"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.odd"))));

    // The same document saves once its type is a known one, so the refusal above leaves nothing
    // that blocks it. The old format is a property list, recognised here by its opening tag.
    doc->setFileType(CVOutlineDocumentType);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("old.cv2")), platform::Document::SaveToOperation));
    EXPECT_TRUE(bytes(path(QStringLiteral("old.cv2"))).contains("<plist"));
}

TEST_F(DocumentFixture, ADocumentShippedWithTheApplicationIsSavedWhereAnUntitledOneWouldBe)
{
    // The application's resources, with a help document among them.
    const QString resources = path(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/help")));
    // Both files are written before the resource path is changed, so the folder counts as an
    // ordinary one while they are made.
    ASSERT_TRUE(save(newDocument({QStringLiteral("How do I")}).get(), resources + QStringLiteral("/help/FAQ.cv3")));
    ASSERT_TRUE(save(newDocument().get(), path(QStringLiteral("mine.cv3"))));
    platform::Bundle::setResourcePathOverride(resources);
    QStringList directories;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        // Notes the folder a panel opens in, made absolute so that two spellings of one path
        // compare equal, and then cancels, so that nothing is written.
        directories << QDir(panel.directoryPath()).absolutePath();
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
    });
    // The untitled document goes first, since its folder is the measure for the two panels of the
    // help document.
    newDocument()->saveDocumentWithDelegate(nullptr);
    Ref<CVDocument> help = open(resources + QStringLiteral("/help/FAQ.cv3"));
    ASSERT_TRUE(help);
    help->saveDocumentAs(nullptr);
    help->saveDocumentTo(nullptr);
    Ref<CVDocument> mine = open(path(QStringLiteral("mine.cv3")));
    ASSERT_TRUE(mine);
    mine->saveDocumentAs(nullptr);
    // Put back before the checks, so an ASSERT that stops the test below finds the override
    // already lifted.
    platform::Bundle::setResourcePathOverride(QString());

    // Four panels are expected: the untitled save, Save As and Save To of the help document, and
    // Save As of the user's own. The count is asserted first because the list is indexed below.
    ASSERT_EQ(directories.size(), 4);
    const QString untitled = directories[0];
    // Without this check the two comparisons below would also pass if all three panels opened
    // inside the resources.
    EXPECT_FALSE(platform::Bundle::isPathInsideFolder(untitled, resources)) << untitled.toStdString();
    EXPECT_EQ(directories[1], untitled); // Save As
    EXPECT_EQ(directories[2], untitled); // Save To
    // A document of the user's own is offered its own folder.
    EXPECT_EQ(directories[3], QDir(dir.path()).absolutePath());
}

TEST(CVFileWrapperNaming, ChildNamesBecomeSafeEverywhere)
{
    CVFileWrapperNaming::performPosing();
    struct Case {
        const char *name;
        const char *key;
    };
    // A character outside ASCII, a tilde and a slash each become one underscore. The emoji is two
    // UTF-16 units in a QString but still gives a single underscore: "x😀y.txt" becomes "x_y.txt".
    for (const Case &c : {Case{"café.png", "caf_.png"}, Case{"~a~b", "_a_b"}, Case{"a/b", "a_b"}, Case{"éa", "_a"},
                          Case{"x\xF0\x9F\x98\x80y.txt", "x_y.txt"}, Case{"plain.txt", "plain.txt"}}) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps the names of earlier children from influencing the
        // key.
        auto folder = FileWrapper::createDirectoryWithFileWrappers();
        auto child = FileWrapper::createRegularFileWithContents("x");
        child->setPreferredFilename(QString::fromUtf8(c.name));
        // addFileWrapper returns the key the child is stored under, which is the name that counts
        // inside the folder.
        EXPECT_EQ(folder->addFileWrapper(child.get()), QString::fromUtf8(c.key));
    }
    // The hooks are static and would go on changing names in later tests, so both are cleared.
    FileWrapper::setPreferredFilenameHook(nullptr);
    FileWrapper::setAddFileWrapperHook(nullptr);
}

TEST(CVSavePanel, TheExtensionHiddenRequestIsObeyedOnlyWhileTheFlagIsOn)
{
    CVSavePanel panel;
    // One panel goes through the four cases, so their order matters. The second asks for false
    // with the flag off and keeps true from the first; the fourth asks for true with the flag off
    // and keeps false from the third.
    for (const auto &[obeys, request, result] : {std::tuple{true, true, true}, std::tuple{false, false, true},
                                                 std::tuple{true, false, false}, std::tuple{false, true, false}}) {
        CVSavePanel::setObeysExtensionHiddenCall(obeys);
        panel.setExtensionHidden(request);
        EXPECT_EQ(panel.isExtensionHidden(), result) << obeys << request;
    }
    CVSavePanel::setObeysExtensionHiddenCall(true);
}

// Save As Template had no command: the menu item had nothing to reach.
TEST_F(DocumentFixture, SaveAsTemplateWritesATemplateWithItsExtension)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("agenda item")});
    ASSERT_TRUE(doc->respondsToAction(QStringLiteral("saveDocumentAsTemplate:")));
    QString offeredName;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        // The cast holds because this command brings up a save panel. The name is noted before the
        // answer replaces it and is checked after the command has run.
        offeredName = static_cast<platform::SavePanel &>(panel).nameFieldStringValue();
        panel.setDirectoryPath(dir.path());
        return platform::Panel::Answer{platform::Panel::OKButton, {}, QStringLiteral("Agenda")};
    });
    ASSERT_TRUE(doc->performAction(QStringLiteral("saveDocumentAsTemplate:"), nullptr));
    EXPECT_EQ(offeredName, QStringLiteral("Untitled.cv3template"));
    // The answer was "Agenda" without an extension; the template's own one must be added, not that
    // of an ordinary document.
    const QString written = path(QStringLiteral("Agenda.cv3template"));
    ASSERT_TRUE(QFileInfo::exists(written));
    Ref<CVDocument> back = open(written, CVXMLTemplateDocumentType);
    ASSERT_TRUE(back);
    EXPECT_EQ(rows(back.get()), QStringList{"agenda item"});
}

// Save failures read as raw system calls ("cannot write /tmp/x/Plan.cv3: No
// space left on device"), said "could not be saved as" on a plain Save,
// blamed the file for a folder or disk that cannot be written, and said
// nothing of what to do. The failures come as the file system gives them
// (a full disk, a read-only disk, a folder without permission), injected
// where the writer meets them, since the tests run as root.
TEST_F(DocumentFixture, SaveFailuresSayWhatStandsInTheWayAndWhatToDo)
{
    struct Case {
        const char *name;
        bool package;
        platform::Document::SaveOperation operation;
        int errorNumber;
        const char *title;
        const char *reason;
        const char *whatToDo;
    };
    const Case cases[] = {
        {"full disk", false, platform::Document::SaveOperationPlain, ENOSPC, "The document \"Plan.cv3\" could not be saved.",
         "There is not enough free space on the disk that holds the folder", "Save As"},
        {"full disk, package", true, platform::Document::SaveOperationPlain, ENOSPC,
         "The document \"Plan.cv3\" could not be saved.", "There is not enough free space on the disk", "Save As"},
        {"read-only disk", false, platform::Document::SaveOperationPlain, EROFS, "The document \"Plan.cv3\" could not be saved.",
         "The disk that holds the folder", "Save As"},
        {"read-only disk, package", true, platform::Document::SaveOperationPlain, EROFS,
         "The document \"Plan.cv3\" could not be saved.", "can only be read, not written", "Save As"},
        {"folder without permission", false, platform::Document::SaveOperationPlain, EACCES,
         "The document \"Plan.cv3\" could not be saved.", "You do not have permission to write in the folder", "Save As"},
        {"save as onto a full disk", false, platform::Document::SaveAsOperation, ENOSPC,
         "The document \"Plan.cv3\" could not be saved as \"Other.cv3\".", "not enough free space", "choose another folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("Plan.cv3"));
        // The case before may have left Plan.cv3 as a folder or as a file. Both removals are
        // tried, and the one that does not apply has no effect.
        QDir(file).removeRecursively();
        QFile::remove(file);
        Ref<CVDocument> doc = newDocument({QStringLiteral("kept")});
        doc->setShouldWriteAsWrapper(c.package);
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveAsOperation));
        const QMap<QString, QByteArray> before = tree(file);
        addRow(doc.get(), QStringLiteral("lost?"));
        doc->updateChangeCount(platform::Document::ChangeDone);

        // A plain save goes back to the document's own file; Save As goes to a new name, which the
        // alert's title then has to mention as well.
        const QString target = c.operation == platform::Document::SaveOperationPlain ? file : path(QStringLiteral("Other.cv3"));
        // Emptied so that the count below stands for this one save and not for the cases before
        // it.
        user.alertTitles.clear();
        user.alertMessages.clear();
        // Armed after the first save has succeeded, so it strikes the save under test. Setting it
        // to 0 afterwards disarms it if that save ended before writing.
        platform::setFailNextFileWriteWithErrorForTesting(c.errorNumber);
        EXPECT_FALSE(save(doc.get(), target, c.operation));
        platform::setFailNextFileWriteWithErrorForTesting(0);

        ASSERT_EQ(user.alertTitles.size(), 1);
        EXPECT_EQ(user.alertTitles.first(), QLatin1String(c.title));
        const QString message = user.alertMessages.first();
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.whatToDo))) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path()))) << "names the folder: " << message.toStdString();
        // Wording of the system's own error texts, which must not reach the user.
        for (const char *unwanted : {"cannot", "errno", "No space left", "Read-only file system", "Permission denied"})
            EXPECT_FALSE(message.contains(QLatin1String(unwanted))) << message.toStdString();
        // The file it would have replaced is as it was, the document still edited.
        EXPECT_EQ(tree(file), before);
        // For Save As this means the failed target was not left behind half written.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Other.cv3"))));
        EXPECT_TRUE(doc->isDocumentEdited());
        // Hidden entries are listed too, since a temporary file may have a name starting with a
        // dot. None with "corvel-" in its name may remain after the failure.
        const QStringList leftovers = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : leftovers)
            EXPECT_FALSE(name.contains(QLatin1String("corvel-"))) << name.toStdString();
    }
}

} // namespace
