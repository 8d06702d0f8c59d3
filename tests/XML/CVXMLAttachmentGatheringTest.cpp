#include "XMLTestSupport.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVPageAdornment.h"

using namespace xmltest;

namespace {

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

QStringList keys(const platform::FileWrapper *wrapper)
{
    return wrapper ? QStringList(wrapper->fileWrappers().keys()) : QStringList();
}

// Without the gathering, embedded files were left out and their references
// dropped, and the save still said it worked.
TEST(CVXMLAttachmentGathering, RowsNotesAndPageTextsBringTheirFilesIntoThePackage)
{
    auto outline = make<CVOutline>(nullptr);
    ASSERT_TRUE(outline->noteColumn());
    Ref<CVItem> parent = outline->newItem();
    Ref<CVItem> child = outline->newItem();
    outline->rootItem()->addChildItem(parent.get());
    parent->addChildItem(child.get());
    parent->setValueForColumn(CVObjectValue(textWithFile(QStringLiteral("parent.png"), "P")), outline->outlineColumn());
    child->setValueForColumn(CVObjectValue(textWithFile(QStringLiteral("child-note.txt"), "C")), outline->noteColumn());
    CVPageAdornment adornment = outline->pageAdornment();
    adornment.setValueOfTypeAtLocationPageIdentifier(textWithFile(QStringLiteral("footer.png"), "F").get(),
                                                     CVPageAdornment::FootersIdentifier, CVPageAdornment::CenterHeaderFooterName,
                                                     CVPageAdornment::OddPagesPageIdentifier);
    outline->setPageAdornment(adornment);

    // The whole document.
    Ref<platform::FileWrapper> package = writeDocument(outline.get(), Container::Flat);
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->isDirectory()) << "embedded files make a package even when flat was asked";
    EXPECT_EQ(keys(package.get()), (QStringList{"child-note.txt", "contents.xml", "footer.png", "parent.png"}));
    Ref<CVOutline> read = readDocument(package.get());
    ASSERT_TRUE(read);
    CVTextStorage *note = read->rootItem()->firstChild()->firstChild()->valueForColumn(read->noteColumn()).textStorage();
    ASSERT_TRUE(note);
    auto *attachment = dynamic_cast<CVTextAttachment *>(note->attributedString().attachmentAtIndex(note->length() - 1).get());
    ASSERT_TRUE(attachment && attachment->fileWrapper());
    EXPECT_EQ(attachment->fileWrapper()->regularFileContents(), "C");

    // Row pasteboard data of the child alone carries its file only.
    CVXMLExporter exporter(outline.get(), 0);
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({child.get()});
    ASSERT_TRUE(data);
    Ref<platform::FileWrapper> pasted = platform::FileWrapper::createWithSerializedRepresentation(*data);
    ASSERT_TRUE(pasted && pasted->isDirectory());
    EXPECT_EQ(keys(pasted.get()), (QStringList{"child-note.txt", "contents.xml"}));
}

} // namespace
