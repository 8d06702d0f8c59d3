// Files dropped into a cell, embedded and linked, through save and reopen;
// temporary copies of embedded files and the document that deletes them.
#include "CVDocumentTestSupport.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Varn/Foundation/VFAlias.h"

#include <QTemporaryDir>

using namespace doctest;
using platform::FileWrapper;

namespace {

// The QFile goes out of scope on return, which closes it and flushes its buffer, so the bytes are
// on disk before a caller makes an attachment from the path.
void writeFile(const QString &file, const QByteArray &contents)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

// The attachments of the first row's outline cell, in text order.
QList<CVTextAttachment *> attachmentsOfFirstRow(CVDocument *doc)
{
    // The pointers are borrowed: the list holds no Ref, so the document must stay alive while the
    // result is used.
    QList<CVTextAttachment *> found;
    CVItem *row = doc->outline()->rootItem()->firstChild();
    // Without a first row or a text storage in its cell, text is null, the loop condition fails at
    // once and the caller gets an empty list.
    auto *text = row ? row->valueForColumn(doc->outline()->outlineColumn()).textStorage() : nullptr;
    for (qsizetype i = 0; text && i < text->length(); ++i) {
        // The cast drops every index that yields no CVTextAttachment, so the four characters of
        // "see " add nothing to the list.
        if (auto *attachment = dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(i).get()))
            found.append(attachment);
    }
    return found;
}

// Keeps each call's path and flag in order, so a test can compare the whole history and also
// notice a call too many.
class Owner : public CVDocumentTemporaryFileOwner {
public:
    void documentDeletedTemporaryFileIsClosing(CVDocumentInterface *, const QString &path, bool closing) override
    {
        told.append(qMakePair(path, closing));
    }
    QList<QPair<QString, bool>> told;
};

} // namespace

TEST_F(DocumentFixture, DroppedFilesSurviveSaveAndReopenEmbeddedAndLinked)
{
    QTemporaryDir outside;
    const QString dropped = outside.filePath(QStringLiteral("budget.csv"));
    const QString linkedFile = outside.filePath(QStringLiteral("minutes.txt"));
    writeFile(dropped, "a,b\n1,2\n");
    writeFile(linkedFile, "minutes");

    Ref<CVDocument> doc = newDocument({QString()});
    Ref<CVTextAttachment> embedded = CVTextAttachment::createWithPathDocument(dropped, doc.get());
    Ref<CVTextAttachment> linked = CVTextAttachment::createWithURLDocument(QUrl::fromLocalFile(linkedFile), doc.get());
    ASSERT_TRUE(embedded && linked);
    auto text = platform::make<CVTextStorage>(QStringLiteral("see "));
    // Each insertion takes the length at that moment: the embedded file goes in at 4, right behind
    // "see ", and the linked one after it. The checks on the reopened document rely on this order.
    text->insertAttachmentCharacterIndex(embedded.get(), text->length());
    text->insertAttachmentCharacterIndex(linked.get(), text->length());
    doc->outline()->rootItem()->firstChild()->setValueForColumn(CVObjectValue(text), doc->outline()->outlineColumn());
    EXPECT_FALSE(embedded->isRepresentedOnFilesystem());

    const QString file = path(QStringLiteral("Dropped.cv3"));
    ASSERT_TRUE(save(doc.get(), file));
    EXPECT_TRUE(embedded->isRepresentedOnFilesystem());
    EXPECT_EQ(bytes(embedded->fullPathToWrapper()), QByteArray("a,b\n1,2\n"));

    // The linked file moves while the document is closed.
    const QString moved = outside.filePath(QStringLiteral("minutes-final.txt"));
    // Renaming after the save leaves the saved document with the old location, so the reopened
    // link can't pass by its stored path alone.
    ASSERT_TRUE(QFile::rename(linkedFile, moved));

    Ref<CVDocument> back = open(file);
    ASSERT_TRUE(back);
    const QList<CVTextAttachment *> attachments = attachmentsOfFirstRow(back.get());
    // Stops the test before at(0) and at(1) would reach past the end of a shorter list.
    ASSERT_EQ(attachments.size(), 2);
    CVTextAttachment *file1 = attachments.at(0);
    ASSERT_TRUE(file1->fileWrapper());
    EXPECT_EQ(file1->fileWrapper()->regularFileContents(), QByteArray("a,b\n1,2\n"));
    EXPECT_EQ(file1->name(), QStringLiteral("budget"));
    EXPECT_EQ(file1->document(), back.get());
    EXPECT_TRUE(file1->isRepresentedOnFilesystem());
    // The added slash demands a path inside the package; a sibling that merely begins with the
    // same name would not match.
    EXPECT_TRUE(file1->fullPathToWrapper().startsWith(file + u'/'));

    CVTextAttachment *link = attachments.at(1);
    // A linked file has no wrapper; only its URL and alias lead to the contents.
    EXPECT_FALSE(link->fileWrapper());
    EXPECT_EQ(link->externalURL(), QUrl::fromLocalFile(moved)); // found again through its alias
    ASSERT_TRUE(link->externalAlias());
    EXPECT_EQ(link->externalAlias()->path(), moved);

    // Saved again unchanged, the package holds the same files.
    const auto before = tree(file);
    ASSERT_TRUE(save(back.get(), file));
    const auto after = tree(file);
    // Only the keys are compared, so changed contents under an unchanged key would still pass.
    EXPECT_EQ(before.keys(), after.keys());
}

TEST_F(DocumentFixture, TemporaryCopiesGoAtTheNextSaveAndTheirOwnerIsToldWhileItLives)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("row")});
    auto wrapper = FileWrapper::createRegularFileWithContents("movie bytes");
    wrapper->setPreferredFilename(QStringLiteral("../clip.mov"));
    // Declared outside the inner block, so it outlives the attachment and the pointer handed over
    // stays valid through both saves.
    Owner owner;
    QString copy;
    QString lateCopy;
    {
        Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(wrapper, doc.get());
        ASSERT_TRUE(attachment);
        copy = attachment->writeTemporaryFileOwner(&owner);
        ASSERT_FALSE(copy.isEmpty());
        // The application's naming already made the name safe; the copy sits in a folder of its own,
        // inside the process's private folder in the temporary folder.
        EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QLatin1String("clip.mov")));
        // The inner path() strips the file name and the outer one the copy's own folder: from
        // tmp/Corvel-x/y/clip.mov this leaves tmp/Corvel-x.
        const QFileInfo privateFolder(QFileInfo(QFileInfo(copy).path()).path());
        EXPECT_EQ(privateFolder.path(), QDir::tempPath());
        EXPECT_TRUE(privateFolder.fileName().startsWith(QLatin1String("Corvel-"))) << copy.toStdString();
        EXPECT_EQ(bytes(copy), QByteArray("movie bytes"));

        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("Temp.cv3"))));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path()));
        // Comparing the whole list proves exactly one call for this save, with the closing flag
        // false.
        EXPECT_EQ(owner.told, (QList<QPair<QString, bool>>{{copy, false}}));

        // Made after the first save, so this copy is still there when the attachment's Ref ends
        // with the block.
        lateCopy = attachment->writeTemporaryFileOwner(&owner);
        ASSERT_FALSE(lateCopy.isEmpty());
    }
    // The attachment went away before the next save: the file still goes, nobody is told.
    owner.told.clear();
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("Temp.cv3"))));
    EXPECT_FALSE(QFileInfo::exists(lateCopy));
    EXPECT_TRUE(owner.told.isEmpty());
}
