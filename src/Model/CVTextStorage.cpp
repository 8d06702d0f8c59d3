/*
 * Extends styled text with what an outline's texts need: finding the document through the
 * delegate, telling that delegate about edits and undo, and keeping attachments in the
 * application's own class. An attachment sits in the text as one placeholder character with the
 * object in an attribute, so the walks here look for the character and then check the attribute.
 * After a pass that changed characters, processEditing() converts foreign attachments in the
 * edited range. Plain strings and export text are derived from the same attributed text without
 * changing it.
 */
#include "Model/CVTextStorage.h"

#include "Extensions/URLDetection.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVTextStorageDelegate.h"
#include "Model/CVTextStorageFastDelegate.h"
#include "Model/CVValue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <QDir>
#include <QUrl>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Range;
using platform::Ref;
using platform::TextAttachment;

namespace {

const QString &attachmentString()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QString &string = *new QString{QChar(platform::AttachmentCharacter)};
    return string;
}

// Gives a null reference when the attribute is missing; a placeholder character alone does not
// prove that an attachment is there.
Ref<TextAttachment> attachmentOf(const AttributeDictionary &attributes)
{
    return attributes.value(platform::AttachmentAttributeName).value<Ref<TextAttachment>>();
}

// Null for an attachment of another class and for null itself, so callers can pass on what
// attachmentOf() gave them.
CVTextAttachment *systemAttachment(TextAttachment *attachment)
{
    return dynamic_cast<CVTextAttachment *>(attachment);
}

} // namespace

// Every cell holds one: what a text has only once a view or an ordinary
// delegate takes it, or only while its passes or a refresh run, lives outside
// the object. 120 bytes is glibc's 128-byte block; 121 takes 144.
static_assert(sizeof(void *) != 8 || sizeof(CVTextStorage) <= 120, "a cell text grew");

CVTextStorage::CVTextStorage(const QString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap)
    : VSStyledTextStorage(string, baseStyle, attributeMap)
{
}

CVTextStorage::CVTextStorage(const AttributedString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap)
    : VSStyledTextStorage(string, baseStyle, attributeMap)
{
}

// Actions recorded on the document's manager name this text weakly, so they
// are skipped once it is gone; the document may already be gone itself.
CVTextStorage::~CVTextStorage() = default;

// ---- Document

CVDocumentInterface *CVTextStorage::_documentAllowingNil() const
{
    // A cell's answer is final: a cell without an item gives null and does not fall through to the
    // ordinary delegate.
    if (CVValue *cell = cellDelegate()) {
        CVItem *item = cell->item();
        return item ? item->document() : nullptr;
    }
    if (auto *owner = dynamic_cast<CVTextStorageDelegate *>(delegate()))
        return owner->document();
    return nullptr;
}

CVDocumentInterface *CVTextStorage::document() const
{
    return _documentAllowingNil();
}

platform::UndoManager *CVTextStorage::undoManager() const
{
    // A manager of the text's own comes before the document's. The result is null when there is
    // neither, so callers have to test it.
    if (platform::UndoManager *own = VSStyledTextStorage::undoManager())
        return own;
    CVDocumentInterface *doc = _documentAllowingNil();
    return doc ? doc->undoManager() : nullptr;
}

// ---- Editing passes

void CVTextStorage::processEditing()
{
    // Attachments are converted before the base class finishes the pass, so the delegate told
    // below finds the converted ones. A pass that changed only attributes skips this.
    if (editedMask() & EditedCharacters)
        replaceTextAttachmentsInRange(editedRange());
    VSStyledTextStorage::processEditing();
    // The cell or the fast delegate is told, not both, and only after the base class is done.
    if (CVValue *cell = cellDelegate())
        cell->fastDelegateTextStorageDidProcessEditing(this);
    else if (CVTextStorageFastDelegate *delegate = fastDelegate())
        delegate->fastDelegateTextStorageDidProcessEditing(this);
}

void CVTextStorage::willUndoOrRedoTextEdit()
{
    // The delegate hears of the undo before the base class does.
    if (CVValue *cell = cellDelegate())
        cell->fastDelegateTextStorageWillUndoOrRedo(this);
    else if (CVTextStorageFastDelegate *delegate = fastDelegate())
        delegate->fastDelegateTextStorageWillUndoOrRedo(this);
    VSStyledTextStorage::willUndoOrRedoTextEdit();
}

// ---- Attachments

void CVTextStorage::replaceTextAttachmentsInRange(Range range)
{
    if (!containsAttachments())
        return;
    // Our attachments are made for a document; without one the foreign ones stay as they are.
    CVDocumentInterface *doc = _documentAllowingNil();
    if (!doc)
        return;
    const Range limit = range.intersection(Range(0, length()));
    // The loop changes attributes and no characters, so this reference and the positions found in
    // it hold throughout.
    const QString &text = string();
    for (qsizetype i = text.indexOf(attachmentString(), limit.location); i >= 0 && i < limit.end();
         i = text.indexOf(attachmentString(), i + 1)) {
        Ref<TextAttachment> attachment = attachmentOf(attributesAtIndex(i));
        // Ours already, or nothing we could make ours: platform attachments
        // carry no cell of their own here, only (perhaps) a file.
        if (!attachment || systemAttachment(attachment.get()))
            continue;
        Ref<platform::FileWrapper> wrapper = attachment->fileWrapper();
        if (!wrapper)
            continue;
        Ref<CVTextAttachment> replacement;
        // A symbolic link becomes an attachment on the path it points to; other wrappers are
        // handed over as they are.
        if (wrapper->isSymbolicLink()) {
            replacement = CVTextAttachment::createWithURLDocument(
                QUrl::fromLocalFile(QDir::cleanPath(wrapper->symbolicLinkDestination())), doc);
        } else {
            replacement = CVTextAttachment::createWithFileWrapperDocument(wrapper, doc);
        }
        // When no replacement could be made, the original attachment stays in the text.
        if (replacement) {
            addAttributeValueRange(platform::AttachmentAttributeName,
                                   platform::attachmentAttributeValue(Ref<TextAttachment>(replacement.get())),
                                   Range(i, 1));
        }
    }
}

void CVTextStorage::replaceAttachmentsForDocument(CVDocumentInterface *newDocument)
{
    // Editing begins at the first attachment of our class, so a text without any does not go
    // through a pass.
    bool editing = false;
    // The string is fetched anew in each round because the loop may delete from it. After a
    // deletion i stays put, since the next character has moved there: with placeholders at 2 and
    // 3, deleting the first leaves the second at 2.
    for (qsizetype i = string().indexOf(attachmentString()); i >= 0; i = string().indexOf(attachmentString(), i)) {
        Ref<TextAttachment> attachment = attachmentOf(attributesAtIndex(i));
        CVTextAttachment *ours = systemAttachment(attachment.get());
        if (!ours) {
            ++i;
            continue;
        }
        if (!editing) {
            beginEditing();
            editing = true;
        }
        // An attachment that gives no copy for the new document is removed together with its
        // character.
        if (Ref<CVTextAttachment> copy = ours->copyWithDocument(newDocument)) {
            addAttributeValueRange(platform::AttachmentAttributeName,
                                   platform::attachmentAttributeValue(Ref<TextAttachment>(copy.get())), Range(i, 1));
            ++i;
        } else {
            deleteCharactersInRange(Range(i, 1));
        }
    }
    if (editing)
        endEditing();
}

void CVTextStorage::insertAttachmentCharacterIndex(TextAttachment *attachment, qsizetype characterIndex)
{
    if (!attachment)
        return;
    // An index equal to length() is allowed and appends.
    if (characterIndex < 0 || characterIndex > length())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Attachment index %1 is outside the text").arg(characterIndex));
    Ref<TextAttachment> retained(attachment);
    platform::UndoManager *um = undoManager();
    // During undo or redo this call is the replayed inverse, so the delegate gets the same warning
    // as for other text undo.
    if (um && (um->isUndoing() || um->isRedoing()))
        willUndoOrRedoTextEdit();
    {
        // The inverse below stands for this edit; the plain record would double it.
        platform::UndoManager::DisabledRegistration off(um);
        beginEditing();
        insertAttributedStringAtIndex(AttributedString::attributedStringWithAttachment(retained), characterIndex);
        endEditing();
    }
    // Tested after the guard above has ended, so it sees the manager's own setting. Insertion and
    // removal each record the other, which lets undo and redo alternate; the action holds the
    // attachment strongly until then.
    if (um && um->isUndoRegistrationEnabled()) {
        um->registerUndo<CVTextStorage>(this, [retained, characterIndex](CVTextStorage &self) {
            self.removeAttachmentCharacterIndex(retained.get(), characterIndex);
        });
    }
}

void CVTextStorage::removeAttachmentCharacterIndex(TextAttachment *attachment, qsizetype characterIndex)
{
    if (!attachment)
        return;
    // Unlike insertion, removal needs an existing character, so length() itself is refused.
    if (characterIndex < 0 || characterIndex >= length())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Attachment index %1 is outside the text").arg(characterIndex));
    Ref<TextAttachment> retained(attachment); // alive for the inverse, whatever the text does with it
    platform::UndoManager *um = undoManager();
    if (um && (um->isUndoing() || um->isRedoing()))
        willUndoOrRedoTextEdit();
    {
        // Keeps the deletion from being recorded as well, since the insertion registered below is
        // its inverse.
        platform::UndoManager::DisabledRegistration off(um);
        beginEditing();
        deleteCharactersInRange(Range(characterIndex, 1));
        endEditing();
    }
    if (um && um->isUndoRegistrationEnabled()) {
        um->registerUndo<CVTextStorage>(this, [retained, characterIndex](CVTextStorage &self) {
            self.insertAttachmentCharacterIndex(retained.get(), characterIndex);
        });
    }
}

Ref<CVTextAttachment> CVTextStorage::readAttachmentFromXMLCursorAttachmentsContext(
    VFXMLCursor *cursor, const CVAttachmentXMLReadContext *attachments, CVDocumentInterface *context) const
{
    return CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(cursor, attachments, context);
}

void CVTextStorage::findURLAttachmentsWithStartFunctionEndFunction(const URLStartFunction &start,
                                                                   const URLEndFunction &end)
{
    CVDocumentInterface *doc = _documentAllowingNil();
    ext::URLDetectionContext context;
    context.hasDocument = doc != nullptr;
    context.undoManager = undoManager();
    // Captures the document as a plain pointer, so the function is meant for use during this call
    // only.
    context.makeAttachment = [doc](const QUrl &url, const QString &name) -> Ref<TextAttachment> {
        Ref<CVTextAttachment> attachment = CVTextAttachment::createWithURLDocument(url, doc);
        if (attachment && !name.isNull()) {
            // Naming belongs to making the attachment and must not become an undo step of its own.
            platform::UndoManager::DisabledRegistration off(attachment->undoManager());
            attachment->setName(name);
        }
        return Ref<TextAttachment>(attachment.get());
    };
    context.start = start;
    context.end = end;
    ext::findURLAttachments(*this, context);
}

// ---- Find and replace

bool CVTextStorage::findPatternFoundRange(VAFindPattern *pattern, Range *foundRange) const
{
    // A null pattern counts as nothing found.
    return pattern && pattern->findInStringFoundRange(string(), foundRange);
}

bool CVTextStorage::findPatternInRangeFoundRange(VAFindPattern *pattern, Range range, Range *foundRange) const
{
    return pattern && pattern->findInRangeOfStringFoundRange(range, string(), foundRange);
}

void CVTextStorage::_replaceCharactersInRangeWithUndoWithString(Range range, const QString &string)
{
    // Recording the replaced characters is the inverse: replaying it puts
    // them back over the new ones and records the opposite in turn.
    replaceCharactersInRangeWithString(range, string);
}

void CVTextStorage::replaceAllOfPatternStartFunctionEndFunction(VAFindPattern *pattern, const ReplaceStartFunction &start,
                                                                const ReplaceEndFunction &end)
{
    if (!pattern)
        return;
    // Drops what an earlier search left behind, so the replacement string below speaks of a match
    // found here.
    pattern->forgetLastFind();
    // The callbacks may release the last outside reference to this text.
    Ref<CVTextStorage> keepAlive(this);
    // The window is the part still to be searched, and it shifts with each replacement. Replacing
    // 2 characters at 4 by 3 in a text of 10 moves it from 0 to 10 on to 7 to 11, so inserted text
    // is not searched again.
    qsizetype windowStart = 0;
    qsizetype windowEnd = length();
    bool began = false;
    // The condition comes last, so even an empty text is searched once.
    do {
        Range found;
        if (!pattern->findInRangeOfStringFoundRange(Range(windowStart, windowEnd - windowStart), string(), &found) ||
            found.isNotFound())
            break;
        const QString replacement = pattern->replacementStringForLastFind();
        // Without a start function each match found is replaced; with one, a false answer leaves
        // that match alone.
        if (!start || start(found.location, found.length, replacement)) {
            if (!began) {
                beginEditing();
                began = true;
            }
            _replaceCharactersInRangeWithUndoWithString(found, replacement);
            // The end function gets the place and length of the match as they were before the
            // replacement.
            if (end)
                end(found.location, found.length, replacement);
            windowStart = found.location + replacement.size();
            windowEnd += replacement.size() - found.length;
        } else {
            windowStart = found.end();
        }
        if (found.length == 0 && replacement.isEmpty())
            ++windowStart; // an empty match that changed nothing must not hold the walk in place
    } while (windowStart < windowEnd);
    if (began)
        endEditing();
}

// ---- Values

QString CVTextStorage::stringValue() const
{
    if (!containsAttachments())
        return string();
    QString result;
    result.reserve(length());
    // Runs without an attachment are copied as they stand; attachments of another class leave
    // nothing in the result.
    attributedString().enumerateAttributesInRange(Range(0, length()), [&](const AttributeDictionary &a, Range r, bool &) {
        Ref<TextAttachment> attachment = attachmentOf(a);
        if (!attachment) {
            result += QStringView(string()).mid(r.location, r.length);
            return;
        }
        // A run holds one attachment per character; others are not ours to show.
        if (CVTextAttachment *ours = systemAttachment(attachment.get())) {
            for (qsizetype i = 0; i < r.length; ++i)
                result += ours->createPlainTextRepresentation();
        }
    });
    return result;
}

QString CVTextStorage::stringValueMovingRange(Range *range) const
{
    // Stored and shown positions agree when there are no attachments, so the range stays as it is.
    if (!containsAttachments())
        return string();
    // Follows both ends of the range into the result. Take "a", an attachment shown as "[pic]",
    // then "b", with the range at 1 of length 2: the start stays at 1, the end moves from 3 to 7,
    // and the range becomes 1 of length 6.
    const qsizetype start = range->location;
    const qsizetype end = range->location + range->length;
    // -1 stands for an end that no run has placed yet.
    qsizetype movedStart = -1;
    qsizetype movedEnd = -1;
    QString result;
    result.reserve(length());
    // Where stored character `index` of a run starting at `runStart` begins, when
    // each of the run's characters became `width` characters from `resultStart`.
    auto place = [&](qsizetype index, qsizetype runStart, qsizetype runEnd, qsizetype resultStart, qsizetype width) {
        if (index >= runStart && index < runEnd)
            return resultStart + (index - runStart) * width;
        return qsizetype(-1);
    };
    attributedString().enumerateAttributesInRange(Range(0, length()), [&](const AttributeDictionary &a, Range r, bool &) {
        const qsizetype resultStart = result.size();
        Ref<TextAttachment> attachment = attachmentOf(a);
        qsizetype width = 1;
        if (!attachment) {
            result += QStringView(string()).mid(r.location, r.length);
        } else if (CVTextAttachment *ours = systemAttachment(attachment.get())) {
            const QString shown = ours->createPlainTextRepresentation();
            width = shown.size();
            for (qsizetype i = 0; i < r.length; ++i)
                result += shown;
        } else {
            // Shows nothing, so positions inside such a run fall together at the point where it
            // begins.
            width = 0;
        }
        if (movedStart < 0)
            movedStart = place(start, r.location, r.end(), resultStart, width);
        if (movedEnd < 0)
            movedEnd = place(end, r.location, r.end(), resultStart, width);
    });
    // An end at or past the text's length lies in no run and maps to the end of the result.
    if (movedStart < 0)
        movedStart = start >= length() ? result.size() : start;
    if (movedEnd < 0)
        movedEnd = end >= length() ? result.size() : end;
    // A range that did not fit the stored text is left as it came.
    if (start >= 0 && end <= length() && start <= end)
        *range = Range(movedStart, movedEnd - movedStart);
    return result;
}

void CVTextStorage::resolveVariableAttachments(int mode)
{
    if (!containsAttachments())
        return;
    Ref<CVTextStorage> keepAlive(this);
    // With mode 1 each placeholder character is replaced by its value. Mode 0 keeps the characters
    // and reports an attribute change at the end; other modes only make the resolving calls.
    qsizetype lastIndex = -1;
    if (mode == 1)
        beginEditing();
    for (qsizetype i = string().indexOf(attachmentString()); i >= 0; i = string().indexOf(attachmentString(), i)) {
        const AttributeDictionary attributes = attributesAtIndex(i);
        Ref<TextAttachment> attachment = attachmentOf(attributes);
        CVTextAttachment *ours = systemAttachment(attachment.get());
        if (!ours || !ours->isVariablePlaceholder()) {
            ++i;
            continue;
        }
        // The attributes beside the attachment are passed along for the value; null is passed when
        // there are none. The pointer is good for the length of the call only.
        const AttributeDictionary rest = attributes.without(platform::AttachmentAttributeName);
        const bool onlyAttachment = rest.isEmpty();
        std::optional<AttributedString> value = ours->resolveVariableAttributes(mode, onlyAttachment ? nullptr : &rest);
        lastIndex = i;
        if (mode == 1) {
            // A placeholder without a value is replaced by nothing and so disappears.
            const AttributedString replacement = value ? *value : AttributedString();
            replaceCharactersInRangeWithAttributedString(Range(i, 1), replacement);
            // Steps over the inserted value, so placeholders inside it are not resolved in turn.
            // After an empty value i already stands on the next character.
            i += replacement.length();
        } else {
            ++i;
        }
    }
    if (mode == 1) {
        endEditing();
    } else if (mode == 0 && lastIndex >= 0) {
        beginEditing();
        // No character changed, hence the length change of 0, but what the placeholders show may
        // have. The reported range runs from the start through the last one: placeholders at 2 and
        // 7 give 0 to 8.
        editedRangeChangeInLength(EditedAttributes, Range(0, lastIndex + 1), 0);
        endEditing();
    }
}

AttributedString CVTextStorage::attributedStringSuitableForRTFExport() const
{
    // Works on a copy, so the stored text keeps its style attribute.
    platform::MutableAttributedString plain(attributedString());
    if (plain.length() > 0)
        plain.removeAttributeRange(VSStyleAttributeName, Range(0, plain.length()));
    return plain;
}
