/*
 * Checks that files embedded in the rich texts of an outline travel with its XML, both in a saved
 * document and in pasteboard data. The tests build texts with attachments in memory, put them into
 * cells or a page footer and write the outline to a file wrapper. With attachments present that
 * wrapper is a directory holding contents.xml beside one entry per file. Two of the tests read the
 * result back into another outline and compare bytes. The count of living attachments is shared by
 * the whole process, so its test measures against a starting value instead of zero.
 */
#include "XMLTestSupport.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVPageAdornment.h"

using namespace xmltest;

namespace {

// The attachment is appended as one character, so it is the last in the text: after the six
// characters of "file: " it sits at index 6, which is length() - 1. A function that returns a
// value cannot use ASSERT, so a failed attachment is reported and the plain text returned.
Ref<CVTextStorage> textWithFile(const QString &name, const QByteArray &contents)
{
    auto file = platform::FileWrapper::createRegularFileWithContents(contents);
    file->setPreferredFilename(name);
    Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(file, nullptr);
    EXPECT_TRUE(attachment);
    auto text = make<CVTextStorage>(QStringLiteral("file: "));
    if (attachment)
        text->insertAttachmentCharacterIndex(attachment.get(), text->length());
    return text;
}

// A null wrapper gives an empty list, so a failed write shows as a mismatch rather than a crash.
// The comparison is ordered, and the expected lists are written in ascending order of name.
QStringList keys(const platform::FileWrapper *wrapper)
{
    return wrapper ? QStringList(wrapper->fileWrappers().keys()) : QStringList();
}

// Declaring the copy constructor removes the implicit default one, so both are spelled out. The
// test needs each of them to show that default-made and copied attachments are counted.
struct PlainAttachment : platform::TextAttachment {
    PlainAttachment() = default;
    PlainAttachment(const PlainAttachment &) = default;
};

// Saving skips the walk for attachments while none is alive, so every kind
// and every way of making one must count, and going must give the count back.
TEST(CVXMLAttachmentGathering, EveryAttachmentAliveIsCounted)
{
    // Taken first, because attachments alive elsewhere in the process would count as well.
    const qint64 before = platform::TextAttachment::livingCount();
    {
        Ref<CVTextStorage> text = textWithFile(QStringLiteral("a.png"), "A");
        // Only a rise is required here, not a certain number; the exact check below starts from
        // this value.
        const qint64 withFile = platform::TextAttachment::livingCount();
        EXPECT_GT(withFile, before);
        auto plain = make<PlainAttachment>();
        auto copy = make<PlainAttachment>(*plain);
        auto ofFile = make<platform::TextAttachment>(platform::FileWrapper::createRegularFileWithContents("B"));
        // The three are the default-made one, its copy and the one made from a file. If the text
        // brought the count to 1, it must now be 4.
        EXPECT_EQ(platform::TextAttachment::livingCount(), withFile + 3);
        // An outline holding the text still gathers its file once the others are gone.
        plain = nullptr;
        // Letting go of these must take off exactly their share. If the count fell to zero while
        // the text's attachment lives, the save below would skip the walk and leave a.png out.
        copy = nullptr;
        ofFile = nullptr;
        auto outline = make<CVOutline>(nullptr);
        Ref<CVItem> row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        row->setValueForColumn(CVObjectValue(text), outline->outlineColumn());
        Ref<platform::FileWrapper> package = writeDocument(outline.get(), Container::Flat);
        ASSERT_TRUE(package && package->isDirectory());
        EXPECT_EQ(keys(package.get()), (QStringList{"a.png", "contents.xml"}));
    }
    // The inner scope has released the text, outline and package by now. A higher count means one
    // was not given back, a lower one that something was given back twice.
    EXPECT_EQ(platform::TextAttachment::livingCount(), before);
}

// Without the gathering, embedded files were left out and their references
// dropped, and the save still said it worked.
TEST(CVXMLAttachmentGathering, RowsNotesAndPageTextsBringTheirFilesIntoThePackage)
{
    auto outline = make<CVOutline>(nullptr);
    ASSERT_TRUE(outline->noteColumn());
    Ref<CVItem> parent = outline->newItem();
    // The note goes on a nested row, so gathering has to go below the top level and look beyond
    // the topic column.
    Ref<CVItem> child = outline->newItem();
    outline->rootItem()->addChildItem(parent.get());
    parent->addChildItem(child.get());
    parent->setValueForColumn(CVObjectValue(textWithFile(QStringLiteral("parent.png"), "P")), outline->outlineColumn());
    child->setValueForColumn(CVObjectValue(textWithFile(QStringLiteral("child-note.txt"), "C")), outline->noteColumn());
    // This is a local copy, so the footer reaches the outline only through setPageAdornment below.
    CVPageAdornment adornment = outline->pageAdornment();
    adornment.setValueOfTypeAtLocationPageIdentifier(textWithFile(QStringLiteral("footer.png"), "F").get(),
                                                     CVPageAdornment::FootersIdentifier, CVPageAdornment::CenterHeaderFooterName,
                                                     CVPageAdornment::OddPagesPageIdentifier);
    outline->setPageAdornment(adornment);

    // The whole document.
    Ref<platform::FileWrapper> package = writeDocument(outline.get(), Container::Flat);
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->isDirectory()) << "embedded files make a package even when flat was asked";
    // One file from each place plus the index. The names do not clash, so they are kept as given.
    EXPECT_EQ(keys(package.get()), (QStringList{"child-note.txt", "contents.xml", "footer.png", "parent.png"}));
    Ref<CVOutline> read = readDocument(package.get());
    ASSERT_TRUE(read);
    CVTextStorage *note = read->rootItem()->firstChild()->firstChild()->valueForColumn(read->noteColumn()).textStorage();
    ASSERT_TRUE(note);
    // The attachment is the last character of the note, as textWithFile put it there.
    auto *attachment = dynamic_cast<CVTextAttachment *>(note->attributedString().attachmentAtIndex(note->length() - 1).get());
    ASSERT_TRUE(attachment && attachment->fileWrapper());
    EXPECT_EQ(attachment->fileWrapper()->regularFileContents(), "C");

    // Row pasteboard data of the child alone carries its file only.
    CVXMLExporter exporter(outline.get(), 0);
    // Only the child is passed, so neither its parent's file nor the footer's may come along.
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({child.get()});
    ASSERT_TRUE(data);
    Ref<platform::FileWrapper> pasted = platform::FileWrapper::createWithSerializedRepresentation(*data);
    ASSERT_TRUE(pasted && pasted->isDirectory());
    EXPECT_EQ(keys(pasted.get()), (QStringList{"child-note.txt", "contents.xml"}));
}

// The attachments of one rich text, in text order, with their bytes.
QList<QByteArray> attachedBytes(CVTextStorage *text)
{
    QList<QByteArray> found;
    // A null text gives an empty list. Characters without such an attachment are skipped, while an
    // attachment that lost its file adds a marker, so the list keeps its length and the comparison
    // shows which one failed.
    for (qsizetype i = 0; text && i < text->length(); ++i)
        if (auto *a = dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(i).get()))
            found << (a->fileWrapper() ? a->fileWrapper()->regularFileContents() : QByteArray("<no file>"));
    return found;
}

// An attachment called like the index file came back as the document's own
// XML: the index moved it aside after the XML had named it.
TEST(CVXMLAttachmentGathering, FilesNamedLikeTheIndexOrLikeEachOtherKeepTheirBytes)
{
    // Each name is awkward in its own way: equal to the index, used twice, containing a path
    // separator, or 304 characters long, beyond the 255 that common file systems accept.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("contents.xml"), "not the outline"},
        {QStringLiteral("a.png"), "first a"},
        {QStringLiteral("a.png"), "second a"},
        {QStringLiteral("notes/2026.txt"), "slash in the name"},
        {QString(300, u'n') + QStringLiteral(".txt"), "name too long"},
    };
    QList<QByteArray> expected;
    auto outline = make<CVOutline>(nullptr);
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    auto text = make<CVTextStorage>(QStringLiteral("files: "));
    for (const auto &[name, contents] : files) {
        auto file = platform::FileWrapper::createRegularFileWithContents(contents);
        file->setPreferredFilename(name);
        Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(file, nullptr);
        ASSERT_TRUE(attachment);
        // Each attachment goes at the end, so text order is the order of the list and of the
        // expected bytes.
        text->insertAttachmentCharacterIndex(attachment.get(), text->length());
        expected << contents;
    }
    row->setValueForColumn(CVObjectValue(text), outline->outlineColumn());

    for (const Container container : {Container::Flat, Container::Package}) {
        Ref<platform::FileWrapper> package = writeDocument(outline.get(), container);
        ASSERT_TRUE(package && package->isDirectory());
        // Five files and the index make six entries. Had two files ended up under one name, there
        // would be fewer.
        EXPECT_EQ(package->fileWrappers().size(), qsizetype(files.size()) + 1);
        EXPECT_TRUE(indexBytes(package.get()).contains("<outline")) << "contents.xml is the outline's XML";
        Ref<CVOutline> read = readDocument(package.get());
        ASSERT_TRUE(read);
        // Bytes are compared and not names, since the duplicates cannot both keep theirs in one
        // directory.
        EXPECT_EQ(attachedBytes(read->rootItem()->firstChild()->valueForColumn(read->outlineColumn()).textStorage()), expected);
    }

    // The same row now goes through the pasteboard, where the index must also stay the outline's
    // XML.
    CVXMLExporter exporter(outline.get(), CVXMLExporter::SaveToOperation);
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({row.get()});
    ASSERT_TRUE(data);
    Ref<platform::FileWrapper> pasted = platform::FileWrapper::createWithSerializedRepresentation(*data);
    ASSERT_TRUE(pasted && pasted->isDirectory());
    EXPECT_TRUE(indexBytes(pasted.get()).contains("<outline"));
    auto destination = make<CVOutline>(nullptr);
    auto temporary = make<CVOutline>(nullptr);
    // Unlike a document read, this import has a temporary outline to load into and a destination
    // the rows are meant for. That is why the copied cell is read below with the destination's
    // column.
    CVXMLImporter importer(temporary.get(), destination.get(), true, false);
    ASSERT_TRUE(importer.loadXMLDocumentFromFileWrapper(pasted.get()));
    temporary->cancelQueuedNotifications();
    // One row was exported, so one must arrive; the check also guards the index access on the next
    // line.
    ASSERT_EQ(importer.topLevelItems().size(), 1);
    CVItem *copy = importer.topLevelItems()[0];
    EXPECT_EQ(attachedBytes(copy->valueForColumn(destination->outlineColumn()).textStorage()), expected);
    // The copy is checked while still outside the destination's tree and joins it last.
    destination->rootItem()->addChildItem(copy);
}

} // namespace
