// Attachments dragged out of a cell as files: what the drop folder receives.
#include "Editing/CVAttachmentFileDraggingSource.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Pasteboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes an attachment whose bytes live in a file wrapper and not on disk. The name is only the
// preferred one, and no document is attached.
platform::Ref<CVTextAttachment> embedded(const QString &name, const QByteArray &contents)
{
    platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents(contents);
    wrapper->setPreferredFilename(name);
    return CVTextAttachment::createWithFileWrapperDocument(wrapper, nullptr);
}

// Reads the whole file. A file that cannot be opened gives "<missing>", so a failed comparison
// tells an absent file from an empty one.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(AttachmentFileDrag, AnEmbeddedFileIsWrittenUnderAFreeSafeName)
{
    QTemporaryDir drop;
    platform::Ref<CVTextAttachment> attachment = embedded(QStringLiteral("plan.txt"), "the plan");
    ASSERT_TRUE(attachment);
    // The source takes a bare pointer, so the Ref above stays in scope for as long as the source
    // is used.
    CVAttachmentFileDraggingSource source(attachment.get());
    EXPECT_EQ(source.promisedFileTypes(), QStringList{QStringLiteral("txt")});
    // The call that returns the names also writes the files, which is why the contents are checked
    // after it and why calling it again counts as a second drop.
    EXPECT_EQ(source.namesOfPromisedFilesDroppedAtDestination(drop.path()), QStringList{QStringLiteral("plan.txt")});
    EXPECT_EQ(contentsOf(drop.filePath(QStringLiteral("plan.txt"))), QByteArray("the plan"));
    // A second drop into the same folder never replaces the first.
    EXPECT_EQ(source.namesOfPromisedFilesDroppedAtDestination(drop.path()), QStringList{QStringLiteral("plan 2.txt")});
    EXPECT_EQ(contentsOf(drop.filePath(QStringLiteral("plan.txt"))), QByteArray("the plan"));
    // Inside the application it may move (onto rows of its own document); outside it copies.
    EXPECT_EQ(source.draggingSourceOperationMaskForLocal(false), platform::DragOperationMask(platform::DragOperationCopy));
    EXPECT_TRUE(source.draggingSourceOperationMaskForLocal(true) & platform::DragOperationMove);
}

TEST(AttachmentFileDrag, NamesFromDocumentsStayInTheDropFolder)
{
    QTemporaryDir drop;
    // The drop goes one level down, into inner. A name that climbed out with "../" would then land
    // in drop.path(), where the last check of this test looks for it.
    QDir(drop.path()).mkdir(QStringLiteral("inner"));
    struct Case {
        const char *stored;
        const char *written;
    };
    // Just the last path component may survive: "inner/../../x" becomes "x". For "..", a name with
    // a leading dot and an empty name, the fixed name "Attachment" is expected instead.
    for (const Case &c : {Case{"../escape.txt", "escape.txt"}, Case{"inner/../../x", "x"}, Case{"..", "Attachment"},
                          Case{".hidden", "Attachment"}, Case{"", "Attachment"}}) {
        SCOPED_TRACE(c.stored);
        platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents("data");
        // The stored name goes in through setFilename, not through the preferred name that
        // embedded() sets.
        wrapper->setFilename(QString::fromUtf8(c.stored));
        CVAttachmentFileDraggingSource source(CVTextAttachment::createWithFileWrapperDocument(wrapper, nullptr).get());
        const QStringList names = source.namesOfPromisedFilesDroppedAtDestination(drop.filePath(QStringLiteral("inner")));
        ASSERT_EQ(names.size(), 1);
        // Only the start is compared, because the cases share one folder. Three of them fall back
        // to "Attachment", so the second and third must take a different name to leave the earlier
        // file alone.
        EXPECT_TRUE(names.first().startsWith(QString::fromUtf8(c.written))) << names.first().toStdString();
        EXPECT_EQ(contentsOf(drop.filePath(QStringLiteral("inner/") + names.first())), QByteArray("data"));
    }
    // Nothing was written beside the folder.
    EXPECT_EQ(QDir(drop.path()).entryList(QDir::Files), QStringList());
}

TEST(AttachmentFileDrag, ALinkedFileIsCopiedAndALinkToNothingWritesNothing)
{
    QTemporaryDir where;
    const QString linked = where.filePath(QStringLiteral("linked.csv"));
    {
        // The inner scope closes the file, so its three bytes are on disk before the link is made
        // and copied.
        QFile file(linked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a,b");
    }
    QTemporaryDir drop;
    platform::Ref<CVTextAttachment> link = CVTextAttachment::createWithURLDocument(QUrl::fromLocalFile(linked), nullptr);
    ASSERT_TRUE(link);
    // The rest holds for a pure link only. An attachment that already carries a wrapper would
    // still have its contents after the linked file is removed.
    if (link->fileWrapper())
        GTEST_SKIP() << "linked files are embedded by this kind";
    CVAttachmentFileDraggingSource source(link.get());
    EXPECT_EQ(source.namesOfPromisedFilesDroppedAtDestination(drop.path()), QStringList{QStringLiteral("linked.csv")});
    EXPECT_EQ(contentsOf(drop.filePath(QStringLiteral("linked.csv"))), QByteArray("a,b"));
    // The same source is asked again after its target has gone: the link is followed at the drop,
    // so nothing is written and the list of names is empty, not a list with a failed name.
    QFile::remove(linked);
    EXPECT_TRUE(source.namesOfPromisedFilesDroppedAtDestination(drop.path()).isEmpty());
}

TEST(AttachmentFileDrag, AFileManagerAskingForTheFilesGetsTheirAddresses)
{
    platform::Ref<CVTextAttachment> attachment = embedded(QStringLiteral("photo.png"), "not really a png");
    CVAttachmentFileDraggingSource source(attachment.get());
    platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    // The caller owns the mime data. It is declared after the source it was given, so it is
    // destroyed first.
    std::unique_ptr<QMimeData> data(
        platform::DragSession::createPromisedFilesMimeData(pasteboard.get(), source.promisedFileTypes(), &source));
    ASSERT_TRUE(data->hasUrls());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(QFileInfo(urls.first().toLocalFile()).fileName(), QStringLiteral("photo.png"));
    // Reading through the address shows that it points to a file already written, not to a name
    // still to be filled.
    EXPECT_EQ(contentsOf(urls.first().toLocalFile()), QByteArray("not really a png"));
}

} // namespace
