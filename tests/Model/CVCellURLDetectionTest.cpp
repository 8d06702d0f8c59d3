// Setting a rich-text cell turns addresses in it into link attachments.
#include "Extensions/URLDetection.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "AttachmentTestDocument.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Gives a null string when the character has no attachment or has one of another class, because
// the cast then yields null.
QString urlAt(CVTextStorage *text, qsizetype index)
{
    auto attachment = text->attributeAtIndex(platform::AttachmentAttributeName, index).value<Ref<platform::TextAttachment>>();
    auto *ours = dynamic_cast<CVTextAttachment *>(attachment.get());
    return ours ? ours->externalURLString() : QString();
}

class CVCellURLDetectionTest : public ::testing::Test {
protected:
    CVCellURLDetectionTest()
    {
        outline = platform::make<CVOutline>(&document);
        row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        document.clearUndo();
    }
    // The standard defaults are shared by the whole process, so the preference is removed here
    // too, in case a test ends before it restores it.
    ~CVCellURLDetectionTest() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(ext::CVTextAttachmentURLifyEnabledKey);
        document.clearUndo();
    }
    // Returns the same text object that went into the cell. Detection edits that object in place,
    // so tests can look at the result through it.
    Ref<CVTextStorage> set(const QString &string)
    {
        auto text = platform::make<CVTextStorage>(string);
        document.step([&] { row->setValueForColumn(CVObjectValue(text), outline->outlineColumn()); });
        return text;
    }

    AttachmentTestDocument document;
    Ref<CVOutline> outline;
    Ref<CVItem> row;
};

TEST_F(CVCellURLDetectionTest, AddressesInASetCellBecomeLinks)
{
    struct Case {
        const char *text;
        const char *url;
    };
    // A bare host gets its scheme from its first label, "www" or "ftp", and a closing slash. An
    // address with "@" becomes a mailto link, and angle brackets around an address are swallowed
    // with it.
    const Case cases[] = {
        {"see www.x.org", "http://www.x.org/"},
        {"see <http://a.b/c>", "http://a.b/c"},
        {"see u@x.org", "mailto:u@x.org"},
        {"see ftp.x.org", "ftp://ftp.x.org/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto text = set(QString::fromUtf8(c.text));
        // "see " takes indexes 0 to 3 and the whole address shrinks to one attachment character at
        // index 4, so the length is 5 whatever the address was.
        ASSERT_EQ(text->length(), 5);
        EXPECT_EQ(text->string().at(4), QChar(platform::AttachmentCharacter));
        EXPECT_EQ(urlAt(text.get(), 4), QString::fromUtf8(c.url));
    }
    // No ":", "." or "@": nothing is searched or changed.
    EXPECT_EQ(set(QStringLiteral("plain words only"))->string(), QStringLiteral("plain words only"));
}

TEST_F(CVCellURLDetectionTest, NothingConvertsWithThePreferenceOffOrWhileUndoing)
{
    platform::UserDefaults::standardUserDefaults().setObjectForKey(false, ext::CVTextAttachmentURLifyEnabledKey);
    EXPECT_EQ(set(QStringLiteral("www.x.org"))->string(), QStringLiteral("www.x.org"));
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(ext::CVTextAttachmentURLifyEnabledKey);

    // A value that comes back through undo is restored as it was recorded.
    auto plain = set(QStringLiteral("old"));
    // Editing the text directly does not go through setting the cell, so the address stays plain.
    // If undo ran the detection again, the string would come back as a single attachment
    // character.
    plain->replaceCharactersInRange(platform::Range(0, 3), QStringLiteral("www.y.org"));
    document.clearUndo();
    set(QStringLiteral("new"));
    document.undoManager()->undo();
    EXPECT_EQ(row->valueForColumn(outline->outlineColumn()).textStorage(), plain.get());
    EXPECT_EQ(plain->string(), QStringLiteral("www.y.org"));
}

} // namespace
