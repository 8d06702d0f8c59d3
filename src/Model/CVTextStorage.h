#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QString>

#include <functional>

class CVAttachmentXMLReadContext;
class CVDocumentInterface;
class CVTextAttachment;
class CVTextStorageFastDelegate;
class CVValue;
class VAFindPattern;
class VFXMLCursor;

// The rich text of a cell, a note or the outline title. Compared by identity,
// never by content: two cells never share one.
//
// Edits are recorded for undo on the text's document (through its cell's row,
// or an ordinary delegate that names it); a text without a document records
// nothing and builds no attachments.
class CVTextStorage : public VSStyledTextStorage {
public:
    explicit CVTextStorage(const QString &string = QString(), VSStyle *baseStyle = nullptr,
                           VSAttributeMap *attributeMap = nullptr);
    CVTextStorage(const platform::AttributedString &string, VSStyle *baseStyle, VSAttributeMap *attributeMap);

    // Plain-text edits.
    void replaceCharactersInRange(platform::Range range, const QString &string)
    {
        replaceCharactersInRangeWithString(range, string);
    }
    void setString(const QString &string) { replaceCharactersInRangeWithString(platform::Range(0, length()), string); }

    // Told directly after every editing pass and before every replayed edit:
    // either a fast delegate object or the cell holding the text (cells are
    // no objects of their own). Setting one clears the other.
    CVTextStorageFastDelegate *fastDelegate() const
    {
        return m_fastDelegate & CellTag ? nullptr : reinterpret_cast<CVTextStorageFastDelegate *>(m_fastDelegate);
    }
    void setFastDelegate(CVTextStorageFastDelegate *delegate) { m_fastDelegate = reinterpret_cast<quintptr>(delegate); }
    CVValue *cellDelegate() const
    {
        return m_fastDelegate & CellTag ? reinterpret_cast<CVValue *>(m_fastDelegate & ~CellTag) : nullptr;
    }
    void setCellDelegate(CVValue *cell) { m_fastDelegate = cell ? reinterpret_cast<quintptr>(cell) | CellTag : 0; }

    // Whether the pass being processed follows a change of the base style
    // rather than an edit of the text.
    bool currentEditDueToBaseStyleChange() const { return isRefreshingDisplayAttributes(); }

    // The text's document, or null.
    CVDocumentInterface *document() const;
    // An undo manager set on the text itself, else the document's.
    platform::UndoManager *undoManager() const override;

    // ---- Attachments
    // Foreign attachments (from RTF, the pasteboard) become the system's.
    void replaceTextAttachmentsInRange(platform::Range range);
    void replaceTextAttachments() { replaceTextAttachmentsInRange(platform::Range(0, length())); }
    // Rebinds every attachment to document; one that cannot be copied is deleted.
    void replaceAttachmentsForDocument(CVDocumentInterface *document);
    // Undoable; undo removes (inserts) the very same attachment at the same index.
    void insertAttachmentCharacterIndex(platform::TextAttachment *attachment, qsizetype characterIndex);
    void removeAttachmentCharacterIndex(platform::TextAttachment *attachment, qsizetype characterIndex);
    // What the styled-text reader calls for an attachment element.
    platform::Ref<CVTextAttachment> readAttachmentFromXMLCursorAttachmentsContext(
        VFXMLCursor *cursor, const CVAttachmentXMLReadContext *attachments, CVDocumentInterface *context) const;

    // ---- Automatic URL detection (web and mail addresses, link runs).
    using URLStartFunction = std::function<bool(platform::Range range, const QString &replacement)>;
    using URLEndFunction = std::function<void(platform::Range range, const QString &replacement)>;
    void findURLAttachments() { findURLAttachmentsWithStartFunctionEndFunction({}, {}); }
    void findURLAttachmentsWithStartFunctionEndFunction(const URLStartFunction &start, const URLEndFunction &end);

    // ---- Find and replace
    bool findPatternFoundRange(VAFindPattern *pattern, platform::Range *foundRange) const;
    bool findPatternInRangeFoundRange(VAFindPattern *pattern, platform::Range range, platform::Range *foundRange) const;
    // start decides per match (location, length, replacement); end hears each
    // replacement. Each replacement records its own inverse in whatever undo
    // group is open, so the caller's group undoes them all at once. A
    // replacement is never searched again, so this ends on every text.
    using ReplaceStartFunction = std::function<bool(qsizetype location, qsizetype length, const QString &replacement)>;
    using ReplaceEndFunction = std::function<void(qsizetype location, qsizetype length, const QString &replacement)>;
    void replaceAllOfPatternStartFunctionEndFunction(VAFindPattern *pattern, const ReplaceStartFunction &start,
                                                     const ReplaceEndFunction &end);
    void _replaceCharactersInRangeWithUndoWithString(platform::Range range, const QString &string);

    // ---- Values
    // The characters, with each of the system's attachments as its plain text
    // and other attachments left out.
    QString stringValue() const;
    // The same, with `range` (of stored characters) moved onto it: a match
    // after an attachment lies further on in the spelled-out text.
    QString stringValueMovingRange(platform::Range *range) const;
    // Mode 0 renames variable placeholders to their current text; mode 1 puts
    // their values in their place (for printing).
    void resolveVariableAttachments(int mode);
    // The text with styles resolved into plain font, colour and paragraph attributes.
    platform::AttributedString attributedStringSuitableForRTFExport() const;

protected:
    ~CVTextStorage() override;
    void processEditing() override;
    void willUndoOrRedoTextEdit() override;

private:
    CVDocumentInterface *_documentAllowingNil() const;

    static constexpr quintptr CellTag = 1; // cells are 4-byte aligned
    quintptr m_fastDelegate = 0;           // not retained
};
