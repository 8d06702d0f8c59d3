#include "XMLTestSupport.h"

#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVVariableIdentifiers.h"

#include <QUrl>

using namespace xmltest;

// Links and variables inside a cell's text must come back as attachments of
// the same kind, not as placeholders or bare characters.
TEST(CVXMLAttachmentsTest, LinkAndVariableInACellSurviveWriteAndRead)
{
    auto outline = make<CVOutline>(nullptr);
    CVColumn *topic = outline->outlineColumn();
    Ref<CVItem> item = outline->newItem();
    outline->rootItem()->addChildItem(item.get());
    auto text = make<CVTextStorage>(QStringLiteral("see  and "));
    auto link = CVURLTextAttachment::create({}, QUrl(QStringLiteral("https://example.org/a")), nullptr);
    ASSERT_TRUE(link);
    text->insertAttachmentCharacterIndex(link.get(), 4);
    auto variable = CVVariableTextAttachment::create(CVDocumentFilenameVariableIdentifier, nullptr);
    if (variable)
        text->insertAttachmentCharacterIndex(variable.get(), text->length());
    item->setValueForColumn(CVObjectValue(text), topic);

    for (Container container : {Container::Flat, Container::Package}) {
        Ref<platform::FileWrapper> first = writeDocument(outline.get(), container);
        ASSERT_TRUE(first);
        Ref<CVOutline> read = readDocument(first.get());
        ASSERT_TRUE(read);
        ASSERT_EQ(read->rootItem()->children().size(), 1u);
        CVTextStorage *back = read->rootItem()->firstChild()->valueForColumn(read->outlineColumn()).textStorage();
        ASSERT_TRUE(back);
        ASSERT_EQ(back->length(), text->length());
        auto *readLink = dynamic_cast<CVURLTextAttachment *>(back->attributedString().attachmentAtIndex(4).get());
        ASSERT_TRUE(readLink) << "the link came back as another kind";
        EXPECT_EQ(readLink->name(), link->name());
        if (variable)
            EXPECT_TRUE(dynamic_cast<CVVariableTextAttachment *>(back->attributedString().attachmentAtIndex(text->length() - 1).get()));
        // What we read writes the same bytes again.
        EXPECT_EQ(indexBytes(writeDocument(read.get(), container).get()), indexBytes(first.get()));
    }
}
