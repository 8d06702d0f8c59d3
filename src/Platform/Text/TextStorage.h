#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/MutableAttributedString.h"

#include <memory>
#include <vector>

namespace platform {

class TextStorageDelegate;
class TextStorageLayoutListener;
class UndoManager;

// The editable rich text of the model: a mutable attributed string that
// reports its edits in passes and records them for undo.
//
// Every edit calls editedRangeChangeInLength(). Outside a batch that starts a
// pass at once; inside beginEditing()/endEditing() (which nest) edits collect
// and the outermost endEditing() starts one pass for all of them. A pass runs
// processEditing(): the delegate's will-notice, the attribute fixes (an
// attachment attribute only on attachment characters), the delegate's
// did-notice, then every layout manager. Edits made during a pass before the
// layout managers are told join it; later ones start another pass after it.
//
// With an undo manager set, every edit registers its inverse on it, inside
// whatever undo group is open: batches do not make undo groups. Replaying an
// inverse first calls willUndoOrRedoTextEdit() (which tells the delegate) and
// then makes the edit, which registers the opposite inverse in turn.
//
// Delegate, layout managers and undo manager are not retained. Main thread only.
class TextStorage : public RefCounted {
public:
    enum EditedMask : unsigned {
        EditedAttributes = 1,
        EditedCharacters = 2,
    };

    TextStorage();
    explicit TextStorage(const QString &string, const AttributeDictionary &attributes = {});
    explicit TextStorage(const AttributedString &string);
    // A storage has identity (delegate, layout managers, recorded edits): copy its contents instead.
    TextStorage(const TextStorage &) = delete;
    TextStorage &operator=(const TextStorage &) = delete;

    // Reading.
    const AttributedString &attributedString() const { return m_contents; }
    const QString &string() const { return m_contents.string(); }
    qsizetype length() const { return m_contents.length(); }
    AttributeDictionary attributesAtIndex(qsizetype index, Range *effectiveRange = nullptr) const
    {
        return m_contents.attributesAtIndex(index, effectiveRange);
    }
    AttributeDictionary attributesAtIndexLongestEffectiveRangeInRange(qsizetype index, Range *longestRange,
                                                                      Range rangeLimit) const
    {
        return m_contents.attributesAtIndexLongestEffectiveRangeInRange(index, longestRange, rangeLimit);
    }
    QVariant attributeAtIndex(const QString &name, qsizetype index, Range *effectiveRange = nullptr) const
    {
        return m_contents.attributeAtIndex(name, index, effectiveRange);
    }
    QVariant attributeAtIndexLongestEffectiveRangeInRange(const QString &name, qsizetype index, Range *longestRange,
                                                          Range rangeLimit) const
    {
        return m_contents.attributeAtIndexLongestEffectiveRangeInRange(name, index, longestRange, rangeLimit);
    }
    AttributedString attributedSubstringFromRange(Range range) const
    {
        return m_contents.attributedSubstringFromRange(range);
    }
    bool containsAttachments() const { return m_contents.containsAttachments(); }

    // Editing; each reports its edit and records its inverse.
    void replaceCharactersInRangeWithString(Range range, const QString &string);
    void replaceCharactersInRangeWithAttributedString(Range range, const AttributedString &string);
    void insertAttributedStringAtIndex(const AttributedString &string, qsizetype index);
    void appendAttributedString(const AttributedString &string);
    void deleteCharactersInRange(Range range);
    void setAttributedString(const AttributedString &string);
    void setAttributesRange(const AttributeDictionary &attributes, Range range);
    void addAttributeValueRange(const QString &name, const QVariant &value, Range range);
    void addAttributesRange(const AttributeDictionary &attributes, Range range);
    void removeAttributeRange(const QString &name, Range range);

    // Batches.
    void beginEditing();
    // Raises "NSInternalInconsistencyException" without a matching beginEditing().
    void endEditing();
    int editingNestingLevel() const { return m_editingDepth; }
    // Records an edit of the old range (length change delta) for the current
    // pass; what the editing methods call, and what a subclass calls after
    // changing what layout shows without changing the attributes
    // (attributes mask, no change in length).
    void editedRangeChangeInLength(unsigned editedMask, Range range, qsizetype changeInLength);

    // The current pass (valid during processEditing and while edits collect).
    unsigned editedMask() const { return m_current.mask; }
    Range editedRange() const { return m_current.mask ? m_current.range : Range::notFound(); }
    qsizetype changeInLength() const { return m_current.delta; }

    TextStorageDelegate *delegate() const { return m_links ? m_links->delegate : nullptr; }
    void setDelegate(TextStorageDelegate *delegate);

    void addLayoutManager(TextStorageLayoutListener *layoutManager);
    void removeLayoutManager(TextStorageLayoutListener *layoutManager);
    const std::vector<TextStorageLayoutListener *> &layoutManagers() const;

    // Setting another manager (or none) drops the actions recorded on the old one:
    // they address positions that later unrecorded edits would shift.
    // Virtual so that a text of a document can record on the document's manager.
    virtual UndoManager *undoManager() const;
    void setUndoManager(UndoManager *undoManager);

protected:
    ~TextStorage() override;

    // One editing pass; an override calls the base implementation.
    virtual void processEditing();
    // Fixes the attributes of the pass's edited range.
    virtual void fixAttributesInRange(Range range);
    // Called before a recorded edit is replayed; the base tells the delegate.
    virtual void willUndoOrRedoTextEdit();
    // A new text's characters as one run, taken as they stand: no pass and
    // nothing recorded, so the caller gives the attributes a pass would fix.
    // Only for an empty text nobody has seen yet (no delegate, layout manager
    // or undo manager).
    void setInitialContents(const QString &string, const AttributeDictionary &attributes);

    // Typing replays its own coalesced steps and announces them the same way.
    friend class TypingUndoCoalescer;

private:
    struct Pass {
        unsigned mask = 0;
        Range range;
        qsizetype delta = 0;
        void add(unsigned editedMask, Range oldRange, qsizetype changeInLength);
    };
    void runPasses();
    void tellLayoutManagers();
    void replaceCharacters(Range range, const AttributedString &string, unsigned editedMask);
    void recordCharacterEdit(Range range, qsizetype newLength);
    void recordAttributeEdit(Range range);
    void replayCharacters(Range range, const AttributedString &replacement);
    void replayAttributes(Range range, const AttributedString &runs);
    void changeAttributes(Range range, const std::function<AttributeDictionary(const AttributeDictionary &)> &transform);

    // What most texts (a model holds many) never have, in a block made when
    // the first is set.
    struct Links {
        TextStorageDelegate *delegate = nullptr;
        std::vector<TextStorageLayoutListener *> layoutManagers;
        WeakRef<UndoManager> undoManager;
    };
    Links &links();

    MutableAttributedString m_contents;
    std::unique_ptr<Links> m_links;
    Pass m_current;
    int m_editingDepth = 0;
    bool m_processing = false;
    bool m_layoutManagersTold = false;
};

} // namespace platform
