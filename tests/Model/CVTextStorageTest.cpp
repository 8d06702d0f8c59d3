/*
 * Checks the text storage of a document: replacing, undo, attachments inside the text, variables,
 * exported styles and links made from typed addresses. An attachment takes up one character, so
 * tests tell apart the stored characters and the longer text a reader is shown. Much of the
 * behaviour depends on whether the storage can find a document, either because the document made
 * it or through the outline row that holds it. Edits go through document.step when a test looks at
 * undo, and a recording delegate shows how many editing passes took place.
 */
#include "AttachmentTestDocument.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVValue.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VAFindPattern.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::Range;
using platform::Ref;

namespace {

// Answers a null Ref when the character at the index carries no attachment, since converting an
// invalid QVariant gives a default value. The index must lie inside the text.
Ref<platform::TextAttachment> attachmentAt(CVTextStorage *text, qsizetype index)
{
    return text->attributeAtIndex(platform::AttachmentAttributeName, index).value<Ref<platform::TextAttachment>>();
}

// Makes a named link without leaving the naming on the undo stack, where it would upset tests that
// step back through their own edits. Registration is off only until the function returns.
Ref<CVURLTextAttachment> link(const QString &name, const QString &url, CVDocumentInterface *document)
{
    auto attachment = CVURLTextAttachment::create({}, QUrl(url), document);
    platform::UndoManager::DisabledRegistration off(attachment->undoManager());
    attachment->setName(name);
    return attachment;
}

// Each test gets its own document. As a member of the fixture it outlives the local variables of
// the test body, so texts and attachments are released while their document still exists.
class CVTextStorageTest : public ::testing::Test {
protected:
    platform::UndoManager *um() { return document.undoManager(); }
    AttachmentTestDocument document;
};

} // namespace

TEST_F(CVTextStorageTest, ReplaceAllIsOneUndoStepAndNeverSearchesItsReplacements)
{
    // A cell of an outline: the text finds its document through the row.
    auto outline = platform::make<CVOutline>(&document);
    auto row = outline->newItem();
    // The storage has no document of its own. It gets one only once the row is in the outline and
    // the text is the row's value, which is why the assertion on document() comes after both.
    outline->rootItem()->addChildItem(row.get());
    auto text = platform::make<CVTextStorage>(QStringLiteral("a cab a"));
    row->setValueForColumn(CVObjectValue(text), outline->outlineColumn());
    // Building the outline may have recorded actions. Clearing them makes the later count of one
    // speak for the replacement only.
    document.clearUndo();
    ASSERT_EQ(text->document(), &document);

    auto pattern = platform::make<VAFindPattern>(QStringLiteral("a"), false, false, false);
    pattern->setReplacementString(QStringLiteral("aa"));
    QList<qsizetype> told;
    // The replacement "aa" itself matches the pattern "a", so the search has to go on behind the
    // inserted text. Looking at it again would never end.
    document.step([&] {
        text->replaceAllOfPatternStartFunctionEndFunction(
            pattern.get(), nullptr, [&](qsizetype location, qsizetype, const QString &) { told.append(location); });
    });
    EXPECT_EQ(text->string(), QStringLiteral("aa caab aa"));
    // In "a cab a" the matches stand at 0, 3 and 6. Each replacement makes the text one character
    // longer, so the second is reported at 3 + 1 = 4 and the third at 6 + 2 = 8.
    EXPECT_EQ(told, (QList<qsizetype>{0, 4, 8})); // positions in the text as it grows
    EXPECT_EQ(um()->undoCount(), 1);

    um()->undo();
    EXPECT_EQ(text->string(), QStringLiteral("a cab a"));
    um()->redo();
    EXPECT_EQ(text->string(), QStringLiteral("aa caab aa"));
}

TEST_F(CVTextStorageTest, ReplaceAllSkipsWhatTheStartFunctionDeclines)
{
    auto text = document.text(QStringLiteral("x1 x2 x3"));
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("x\\d"), false, false, false, true);
    // "$0" stands for the whole match, and the start function below is given the expanded text: it
    // sees "<x2>", not "<$0>". Declining that match leaves it as it is, and the search goes on to
    // "x3".
    pattern->setReplacementString(QStringLiteral("<$0>"));
    text->replaceAllOfPatternStartFunctionEndFunction(
        pattern.get(), [](qsizetype, qsizetype, const QString &replacement) { return replacement != "<x2>"; }, nullptr);
    EXPECT_EQ(text->string(), QStringLiteral("<x1> x2 <x3>"));

    // An empty-matching pattern still finishes.
    auto empty = platform::make<VAFindPattern>(QStringLiteral("q*"), false, false, false, true);
    empty->setReplacementString(QStringLiteral("-"));
    auto short_ = document.text(QStringLiteral("ab"));
    // "q*" matches the empty string at 0, 1 and 2 of "ab", giving a dash before, between and after
    // the letters. The loop must step over a character after an empty match or it would stay in
    // place. Both functions may be null.
    short_->replaceAllOfPatternStartFunctionEndFunction(empty.get(), nullptr, nullptr);
    EXPECT_EQ(short_->string(), QStringLiteral("-a-b-"));
}

TEST_F(CVTextStorageTest, RemovedAttachmentComesBackAsTheSameObjectAtTheSameIndex)
{
    auto text = document.text(QStringLiteral("ab"));
    auto attachment = link(QStringLiteral("Site"), QStringLiteral("http://example.org/"), &document);
    document.step([&] { text->insertAttachmentCharacterIndex(attachment.get(), 1); });
    ASSERT_EQ(text->length(), 3);
    EXPECT_EQ(attachmentAt(text.get(), 1).get(), attachment.get());

    document.step([&] { text->removeAttachmentCharacterIndex(attachment.get(), 1); });
    EXPECT_EQ(text->string(), QStringLiteral("ab"));
    um()->undo();
    // Compares addresses: undo puts back the very object that was removed, not an equal copy, so
    // pointers held elsewhere still refer to the attachment in the text.
    EXPECT_EQ(attachmentAt(text.get(), 1).get(), attachment.get());
    um()->redo();
    EXPECT_EQ(text->string(), QStringLiteral("ab"));
    um()->undo();
    // The first undo restores the removed attachment and this one takes back its insertion, so the
    // string is "ab" again for a different reason than before.
    um()->undo(); // the insertion
    EXPECT_EQ(text->string(), QStringLiteral("ab"));
    um()->redo();
    EXPECT_EQ(attachmentAt(text.get(), 1).get(), attachment.get());

    // A bad index is refused before anything starts, so the text is not left mid-batch.
    EXPECT_THROW(text->removeAttachmentCharacterIndex(attachment.get(), 3), platform::Exception);
    // The text has three characters here. Removal accepts indexes 0 to 2 and insertion 0 to 3, as
    // inserting at the end is allowed, so 3 and 4 are the first bad values.
    EXPECT_THROW(text->insertAttachmentCharacterIndex(attachment.get(), 4), platform::Exception);
    // A level above zero would mean a beginEditing without its endEditing, and later edits would
    // be held back in a batch that doesn't close.
    EXPECT_EQ(text->editingNestingLevel(), 0);
}

TEST_F(CVTextStorageTest, FastDelegateHearsEveryPassAndEveryReplay)
{
    auto text = document.text(QStringLiteral("one"));
    RecordingFastDelegate fast;
    // The storage is given a plain pointer to a local that is destroyed before the text, so it has
    // to be replaced or cleared before the test ends.
    text->setFastDelegate(&fast);
    document.step([&] {
        // Both replacements fall between beginEditing and endEditing, so the delegate hears one
        // event with the final "two!" and none for the "two" in between.
        text->beginEditing();
        text->replaceCharactersInRange(Range(0, 3), QStringLiteral("two"));
        text->replaceCharactersInRange(Range(3, 0), QStringLiteral("!"));
        text->endEditing();
    });
    document.step([&] { text->setString(QStringLiteral("three")); });
    EXPECT_EQ(fast.events, (QStringList{"did:two!", "did:three"})); // one batch, one pass

    fast.events.clear();
    um()->undo();
    um()->redo();
    // A replay sends a pair: "will" while the old text is still there, then "did" with the new
    // one. Undo goes from "three" to "two!", and redo goes back.
    EXPECT_EQ(fast.events, (QStringList{"will:three", "did:two!", "will:two!", "did:three"}));

    // A pass the base style sets off says so.
    bool sawStyleEdit = false;
    // Reads the flag during the callback, because it describes the pass in progress and is over by
    // the time the setter returns. The result is kept with "or", so a further pass cannot wipe out
    // a true.
    struct StyleWatcher : CVTextStorageFastDelegate {
        bool *saw;
        void fastDelegateTextStorageDidProcessEditing(CVTextStorage *t) override
        {
            *saw = *saw || t->currentEditDueToBaseStyleChange();
        }
        void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *) override {}
    } watcher;
    watcher.saw = &sawStyleEdit;
    text->setFastDelegate(&watcher);
    text->baseStyle()->setValueForAttribute(QVariant(20.0), VSFontSizeStyleAttribute.get());
    EXPECT_TRUE(sawStyleEdit);
    // Once the refresh is over, an edit of the text is its own again.
    sawStyleEdit = false;
    text->replaceCharactersInRangeWithString(platform::Range(0, 0), QStringLiteral("a"));
    EXPECT_FALSE(sawStyleEdit);
    text->setFastDelegate(nullptr);
}

TEST_F(CVTextStorageTest, StringValueShowsTheSystemsAttachmentsAsText)
{
    auto text = document.text(QStringLiteral("see  or  now"));
    // Goes between the two spaces after "see". It moves the rest along by one, so the index 9 used
    // next already counts this attachment.
    text->insertAttachmentCharacterIndex(link(QStringLiteral("Site"), QStringLiteral("http://example.org/"), &document).get(), 4);
    // A foreign attachment without a file stays foreign and shows nothing.
    text->insertAttachmentCharacterIndex(platform::make<platform::TextAttachment>().get(), 9);
    EXPECT_EQ(text->stringValue(), QStringLiteral("see Site <http://example.org/> or  now"));

    auto unnamed = CVURLTextAttachment::create(platform::FileWrapper::createRegularFileWithContents("x"), QUrl(), &document);
    // With neither a name nor a URL the plain text falls back to a fixed label, so the attachment
    // does not vanish from the text.
    unnamed->setName(QString());
    EXPECT_EQ(unnamed->createPlainTextRepresentation(), QStringLiteral("Unnamed Attachment"));

    EXPECT_EQ(document.text(QStringLiteral("plain"))->stringValue(), QStringLiteral("plain"));
}

TEST_F(CVTextStorageTest, RangesOfStoredCharactersMoveOntoTheSpelledOutText)
{
    // "see " link " or " foreign " now": a match found in the stored characters
    // must name the same characters in the text a reader is shown.
    auto text = document.text(QStringLiteral("see  or  now"));
    text->insertAttachmentCharacterIndex(link(QStringLiteral("Site"), QStringLiteral("http://example.org/"), &document).get(), 4);
    text->insertAttachmentCharacterIndex(platform::make<platform::TextAttachment>().get(), 9);
    // Twelve typed characters plus one for each of the two attachments.
    ASSERT_EQ(text->length(), 14);
    const struct {
        const char *what;
        Range stored;
        QString shown;
    } cases[] = {
        {"before the link", Range(0, 3), QStringLiteral("see")},
        {"the link", Range(4, 1), QStringLiteral("Site <http://example.org/>")},
        {"between", Range(6, 2), QStringLiteral("or")},
        {"over the foreign attachment", Range(8, 3), QStringLiteral("  ")},
        {"after both", Range(11, 3), QStringLiteral("now")},
        {"empty at the end", Range(14, 0), QString()},
    };
    // The link grows from 1 character to 26 and the foreign attachment shrinks from 1 to 0. So
    // "or" moves from 6 to 6 + 25 = 31, and "now" from 11 to 11 + 25 - 1 = 35. The empty range at
    // 14 lands on 38, the length of the shown text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Range range = c.stored;
        const QString shown = text->stringValueMovingRange(&range);
        EXPECT_EQ(shown, text->stringValue());
        EXPECT_EQ(shown.mid(range.location, range.length), c.shown);
        EXPECT_EQ(range.end() <= shown.size(), true);
    }
    // This range would end at 20 in a text of 14 characters. It comes back unchanged, so the
    // caller must not take it for a position in the shown text.
    Range outside(10, 10);
    text->stringValueMovingRange(&outside);
    EXPECT_EQ(outside, Range(10, 10));
    Range plain(1, 2);
    EXPECT_EQ(document.text(QStringLiteral("plain"))->stringValueMovingRange(&plain), QStringLiteral("plain"));
    EXPECT_EQ(plain, Range(1, 2));
}

TEST_F(CVTextStorageTest, ForeignAttachmentsBecomeTheSystemsOnlyWithADocument)
{
    auto wrapper = platform::FileWrapper::createRegularFileWithContents("data");
    wrapper->setPreferredFilename(QStringLiteral("notes.txt"));
    const AttributedString foreign = AttributedString::attributedStringWithAttachment(
        platform::make<platform::TextAttachment>(wrapper));

    // No document can be found from this storage, so the foreign attachment stays as it was
    // inserted. The same string put into a document's text below is converted.
    auto loose = platform::make<CVTextStorage>();
    loose->insertAttributedStringAtIndex(foreign, 0);
    EXPECT_EQ(dynamic_cast<CVTextAttachment *>(attachmentAt(loose.get(), 0).get()), nullptr);

    auto text = document.text(QStringLiteral("x"));
    text->insertAttributedStringAtIndex(foreign, 1); // converted by the editing pass
    // The Ref returned by attachmentAt is a temporary. The raw pointer stays good because the text
    // itself holds the attachment, and would not survive its removal.
    auto *converted = dynamic_cast<CVTextAttachment *>(attachmentAt(text.get(), 1).get());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->fileWrapper().get(), wrapper.get());
    EXPECT_EQ(converted->document(), &document);
    EXPECT_EQ(converted->name(), QStringLiteral("notes"));
    EXPECT_TRUE(document.attachments.contains(converted));
}

TEST_F(CVTextStorageTest, RebindingCopiesAttachmentsIntoTheOtherDocument)
{
    // Declared before the text, so it is destroyed after it: by the end of the test the
    // attachments in the text belong to this document.
    AttachmentTestDocument other;
    // The two domains give the same variable different values, so the placeholder's name tells
    // which document it is bound to.
    other.domain()->takeValueForIdentifier(QStringLiteral("Other.cv3"), CVDocumentFilenameVariableIdentifier);
    document.domain()->takeValueForIdentifier(QStringLiteral("Mine.cv3"), CVDocumentFilenameVariableIdentifier);

    auto wrapper = platform::FileWrapper::createRegularFileWithContents("data");
    auto file = CVURLTextAttachment::create(wrapper, QUrl(), &document);
    file->setName(QStringLiteral("Report"));
    file->setIsExpanded(true);
    auto text = document.text(QStringLiteral("ab"));
    text->insertAttachmentCharacterIndex(file.get(), 1);
    // Inserted at 0 after the file went in at 1, so the file moves to 2. The text is then
    // placeholder, "a", file, "b", which explains the indexes used after the rebinding.
    text->insertAttachmentCharacterIndex(CVVariableTextAttachment::create(CVDocumentFilenameVariableIdentifier, &document).get(), 0);
    EXPECT_EQ(text->stringValue(), QStringLiteral("Mine.cv3aReportb"));

    text->replaceAttachmentsForDocument(&other);
    auto *copy = dynamic_cast<CVTextAttachment *>(attachmentAt(text.get(), 2).get());
    ASSERT_NE(copy, nullptr);
    // The original must stay with its own document, so a new attachment takes its place in the
    // text. The name and expanded state are carried over to it.
    EXPECT_NE(copy, file.get());
    EXPECT_EQ(copy->document(), &other);
    EXPECT_EQ(copy->fileWrapper().get(), wrapper.get()); // shared, not duplicated
    EXPECT_EQ(copy->name(), QStringLiteral("Report"));
    EXPECT_TRUE(copy->isExpanded());
    auto *placeholder = dynamic_cast<CVVariableTextAttachment *>(attachmentAt(text.get(), 0).get());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->name(), QStringLiteral("Other.cv3"));
    EXPECT_TRUE(other.attachments.contains(placeholder));
}

TEST_F(CVTextStorageTest, ResolvingVariablesRenamesOrReplacesPlaceholders)
{
    auto text = document.text(QStringLiteral("Page "));
    RecordingFastDelegate fast;
    text->setFastDelegate(&fast);
    text->resolveVariableAttachments(0);
    EXPECT_TRUE(fast.events.isEmpty()); // nothing to resolve, nothing edited

    auto placeholder = CVVariableTextAttachment::create(CVPageNumberVariableIdentifier, &document);
    text->insertAttachmentCharacterIndex(placeholder.get(), 5);
    document.domain()->takeValueForIdentifier(7, CVPageNumberVariableIdentifier);
    // Forgets the pass caused by the insertion, so the count below covers resolving alone.
    fast.events.clear();
    text->resolveVariableAttachments(0);
    EXPECT_EQ(placeholder->name(), QStringLiteral("7"));
    EXPECT_EQ(fast.events.size(), 1);

    // With 0 the placeholder stays in the text and takes the variable's value as its name. With 1
    // its character is replaced by that value as plain text, after which nothing is left to
    // resolve again.
    text->resolveVariableAttachments(1);
    EXPECT_EQ(text->string(), QStringLiteral("Page 7"));
    EXPECT_FALSE(text->containsAttachments());
    text->setFastDelegate(nullptr);
}

TEST_F(CVTextStorageTest, RTFExportTextCarriesNoStyles)
{
    auto text = document.text(QStringLiteral("styled"));
    text->baseStyle()->setValueForAttribute(QVariant(18.0), VSFontSizeStyleAttribute.get());
    const AttributedString plain = text->attributedStringSuitableForRTFExport();
    EXPECT_EQ(plain.string(), QStringLiteral("styled"));
    // The style object is gone from the attributes, but its effect is not: the size of 18 set on
    // the base style appears as an ordinary font size, which a reader without these styles can
    // use.
    EXPECT_FALSE(plain.attributesAtIndex(0).value(VSStyleAttributeName).isValid());
    EXPECT_EQ(plain.attributesAtIndex(0).value(platform::FontSizeAttributeName).toDouble(), 18.0);
}

TEST_F(CVTextStorageTest, TypedAddressesBecomeLinksOnlyInADocument)
{
    auto loose = platform::make<CVTextStorage>(QStringLiteral("see http://example.org/ now"));
    // Without a document there is nothing for a new attachment to belong to, so the address stays
    // as typed text.
    loose->findURLAttachments();
    EXPECT_FALSE(loose->containsAttachments());

    auto text = document.text(QStringLiteral("see http://example.org/ now"));
    QList<Range> asked;
    text->findURLAttachmentsWithStartFunctionEndFunction(
        [&](Range range, const QString &) {
            // Called before the address is replaced, with its range in the stored text. Returning
            // true lets the replacement go ahead.
            asked.append(range);
            return true;
        },
        nullptr);
    EXPECT_EQ(asked, (QList<Range>{Range(4, 19)}));
    // The 19 characters of the address become a single attachment character: 27 - 19 + 1 = 9.
    ASSERT_EQ(text->length(), 9);
    auto *attachment = dynamic_cast<CVTextAttachment *>(attachmentAt(text.get(), 4).get());
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->externalURL(), QUrl(QStringLiteral("http://example.org/")));
    EXPECT_EQ(attachment->document(), &document);
    EXPECT_TRUE(text->stringValue().endsWith(QStringLiteral("<http://example.org/> now")));
}
