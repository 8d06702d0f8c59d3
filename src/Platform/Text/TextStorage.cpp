/*
 * Holds editable attributed text and reports its changes in passes. An edit records its inverse
 * with the undo manager, changes the contents, then adds its range and change in length to a pass.
 * Once no beginEditing is open, the pass runs: the delegate is told, attachment attributes are
 * fixed, the delegate is told again, and the layout managers hear last. Edits made during a pass
 * join it until the layout managers are told; later ones wait for the next pass.
 */
#include "Platform/Text/TextStorage.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/TextStorageDelegate.h"
#include "Platform/Text/TextStorageLayoutListener.h"

#include <QtDebug>

#include <algorithm>

namespace platform {

namespace {

// While a text's passes run, edits made after its layout managers heard the
// current pass collect for the next one. Kept on the thread rather than in
// every text (a model holds many), innermost last: a pass may edit another text.
struct PendingPass {
    const TextStorage *storage;
    // Points to the Pass local to runPasses; editedRangeChangeInLength casts it back.
    void *pass;
};
thread_local std::vector<PendingPass> t_pendingPasses;

// A delegate that keeps editing in its notices would loop for ever.
constexpr int MaximumPassesPerEdit = 64;

bool isValidRange(Range range, qsizetype length)
{
    // Subtracting instead of adding location and length avoids overflow: in a text of 5, location
    // 3 leaves room for 2, however huge the length asked for. An empty range at the very end is
    // valid, which appending needs.
    return range.location >= 0 && range.length >= 0 && range.location <= length &&
        range.length <= length - range.location;
}

} // namespace

TextStorage::TextStorage() = default;

TextStorage::TextStorage(const QString &string, const AttributeDictionary &attributes)
    : m_contents(string, attributes)
{
}

TextStorage::TextStorage(const AttributedString &string) : m_contents(string) {}

TextStorage::~TextStorage()
{
    // Recorded actions have this text as their target, so they must go before it does.
    if (UndoManager *um = m_links ? m_links->undoManager.get() : nullptr)
        um->removeAllActionsWithTarget(this);
}

TextStorage::Links &TextStorage::links()
{
    // Made on first need, so a text without delegate, undo manager or layout managers carries only
    // a null pointer.
    if (!m_links)
        m_links = std::make_unique<Links>();
    return *m_links;
}

void TextStorage::setDelegate(TextStorageDelegate *delegate)
{
    // Clearing a delegate that was never set must not create the links.
    if (delegate || m_links)
        links().delegate = delegate;
}

const std::vector<TextStorageLayoutListener *> &TextStorage::layoutManagers() const
{
    // A shared empty list lets a reference be returned without creating the links.
    static const std::vector<TextStorageLayoutListener *> none;
    return m_links ? m_links->layoutManagers : none;
}

// ---- editing

void TextStorage::replaceCharactersInRangeWithString(Range range, const QString &string)
{
    // The check comes first so that a bad range raises before an undo action is recorded or a pass
    // begun.
    if (!isValidRange(range, length()))
        m_contents.replaceCharactersInRangeWithString(range, string); // raises
    replaceCharacters(range, AttributedString(string, m_contents.attributesForReplacementOfRange(range)),
                      EditedCharacters);
}

void TextStorage::replaceCharactersInRangeWithAttributedString(Range range, const AttributedString &string)
{
    if (!isValidRange(range, length()))
        m_contents.replaceCharactersInRangeWithAttributedString(range, string); // raises
    replaceCharacters(range, string, EditedCharacters | EditedAttributes);
}

void TextStorage::replaceCharacters(Range range, const AttributedString &string, unsigned mask)
{
    const AttributedString replacement = string; // may be a part of this text
    // Must precede the change, because it copies the text about to be replaced.
    recordCharacterEdit(range, replacement.length());
    m_contents.replaceCharactersInRangeWithAttributedString(range, replacement);
    editedRangeChangeInLength(mask, range, replacement.length() - range.length);
}

void TextStorage::insertAttributedStringAtIndex(const AttributedString &string, qsizetype index)
{
    replaceCharactersInRangeWithAttributedString(Range(index, 0), string);
}

void TextStorage::appendAttributedString(const AttributedString &string)
{
    replaceCharactersInRangeWithAttributedString(Range(length(), 0), string);
}

void TextStorage::deleteCharactersInRange(Range range)
{
    replaceCharactersInRangeWithAttributedString(range, AttributedString());
}

void TextStorage::setInitialContents(const QString &string, const AttributeDictionary &attributes)
{
    // This path records no undo and starts no pass, so it is only for an empty text that has no
    // links and no edit pending.
    Q_ASSERT(length() == 0 && !m_links && m_current.mask == 0);
    m_contents.setStringWithAttributes(string, attributes);
}

void TextStorage::setAttributedString(const AttributedString &string)
{
    replaceCharactersInRangeWithAttributedString(Range(0, length()), string);
}

void TextStorage::setAttributesRange(const AttributeDictionary &attributes, Range range)
{
    changeAttributes(range, [&](const AttributeDictionary &) { return attributes; });
}

void TextStorage::addAttributeValueRange(const QString &name, const QVariant &value, Range range)
{
    changeAttributes(range, [&](const AttributeDictionary &a) { return a.withValue(name, value); });
}

void TextStorage::addAttributesRange(const AttributeDictionary &attributes, Range range)
{
    changeAttributes(range, [&](const AttributeDictionary &a) { return a.mergedWith(attributes); });
}

void TextStorage::removeAttributeRange(const QString &name, Range range)
{
    changeAttributes(range, [&](const AttributeDictionary &a) { return a.without(name); });
}

// The attribute setters differ only in the transform they pass, which gets the old attributes and
// answers the new ones. The length stays the same, so the pass receives a change of 0.
void TextStorage::changeAttributes(Range range,
                                   const std::function<AttributeDictionary(const AttributeDictionary &)> &transform)
{
    if (!isValidRange(range, length()))
        m_contents.transformAttributesInRange(range, transform); // raises
    recordAttributeEdit(range);
    m_contents.transformAttributesInRange(range, transform);
    editedRangeChangeInLength(EditedAttributes, range, 0);
}

// ---- undo

UndoManager *TextStorage::undoManager() const
{
    return m_links ? m_links->undoManager.get() : nullptr;
}

void TextStorage::setUndoManager(UndoManager *undoManager)
{
    // Qualified because the parameter hides the method of the same name.
    UndoManager *old = TextStorage::undoManager();
    if (old == undoManager)
        return;
    if (old)
        old->removeAllActionsWithTarget(this);
    links().undoManager.reset(undoManager);
}

void TextStorage::recordCharacterEdit(Range range, qsizetype newLength)
{
    UndoManager *um = undoManager();
    if (!um || !um->isUndoRegistrationEnabled())
        return;
    // The range the new text will occupy: replacing {2, 3} with five characters records {2, 5}
    // together with the three old characters.
    const Range inverse(range.location, newLength);
    const AttributedString old = m_contents.attributedSubstringFromRange(range);
    um->registerUndo<TextStorage>(this, [inverse, old](TextStorage &t) { t.replayCharacters(inverse, old); });
}

void TextStorage::recordAttributeEdit(Range range)
{
    UndoManager *um = undoManager();
    if (!um || !um->isUndoRegistrationEnabled() || range.length == 0)
        return;
    const AttributedString old = m_contents.attributedSubstringFromRange(range);
    um->registerUndo<TextStorage>(this, [range, old](TextStorage &t) { t.replayAttributes(range, old); });
}

void TextStorage::replayCharacters(Range range, const AttributedString &replacement)
{
    // Comes before the range check, so an edit the delegate makes here is taken into account by
    // it.
    willUndoOrRedoTextEdit();
    // An edit made while nothing was recorded may have shortened the text:
    // refuse rather than raise inside the undo manager.
    if (!isValidRange(range, length())) {
        qWarning("TextStorage: recorded edit {%lld, %lld} no longer fits a text of length %lld",
                 qlonglong(range.location), qlonglong(range.length), qlonglong(length()));
        return;
    }
    // Goes through the normal edit path, which records the opposite edit in turn, as a redo needs.
    replaceCharacters(range, replacement, EditedCharacters | EditedAttributes);
}

void TextStorage::replayAttributes(Range range, const AttributedString &runs)
{
    willUndoOrRedoTextEdit();
    if (!isValidRange(range, length()) || runs.length() != range.length) {
        qWarning("TextStorage: recorded attribute change {%lld, %lld} no longer fits a text of length %lld",
                 qlonglong(range.location), qlonglong(range.length), qlonglong(length()));
        return;
    }
    // The loop below writes to the contents directly, so the present attributes have to be
    // recorded here first.
    recordAttributeEdit(range);
    runs.enumerateAttributesInRange(Range(0, runs.length()), [&](const AttributeDictionary &a, Range r, bool &) {
        // Runs count from 0 in the saved piece: for a range starting at 10, run {3, 4} is applied
        // to {13, 4}.
        m_contents.setAttributesRange(a, Range(range.location + r.location, r.length));
    });
    editedRangeChangeInLength(EditedAttributes, range, 0);
}

void TextStorage::willUndoOrRedoTextEdit()
{
    if (TextStorageDelegate *d = delegate())
        d->textStorageWillUndoOrRedo(this);
}

// ---- passes

void TextStorage::Pass::add(unsigned editedMask, Range oldRange, qsizetype changeInLength)
{
    // A mask of 0 marks an empty pass, whose range means nothing yet.
    if (mask == 0) {
        range = Range(oldRange.location, oldRange.length + changeInLength);
        delta = changeInLength;
    } else {
        // The pass's range, in positions before this edit, joined with the
        // edit's old range; everything after the edit moves by its change.
        const Range joined = range.unionWith(oldRange);
        // Inserting 3 characters at 5 gives {5, 3} and delta 3. Deleting {10, 2} next joins to {5,
        // 7}, shrinks to {5, 5} and leaves delta 1.
        range = Range(joined.location, joined.length + changeInLength);
        delta += changeInLength;
    }
    mask |= editedMask;
}

void TextStorage::beginEditing()
{
    ++m_editingDepth;
}

void TextStorage::endEditing()
{
    // Raised before the count is lowered, so the depth never drops below 0.
    if (m_editingDepth == 0)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("endEditing without a matching beginEditing"));
    // Only the outermost end starts passes. During a pass the loop already running in runPasses
    // picks up the new edits.
    if (--m_editingDepth == 0 && !m_processing)
        runPasses();
}

void TextStorage::editedRangeChangeInLength(unsigned editedMask, Range range, qsizetype changeInLength)
{
    if (editedMask == 0)
        return;
    Pass *target = &m_current;
    // The layout managers were given a copy of the current pass, so adding to it now would go
    // unheard. The search runs from the innermost entry and skips those of other texts being
    // edited on this thread.
    if (m_layoutManagersTold)
        for (auto it = t_pendingPasses.rbegin(); it != t_pendingPasses.rend(); ++it)
            if (it->storage == this) {
                target = static_cast<Pass *>(it->pass);
                break;
            }
    target->add(editedMask, range, changeInLength);
    if (m_editingDepth == 0 && !m_processing)
        runPasses();
}

void TextStorage::runPasses()
{
    // The storage must survive delegates and layout managers that drop it.
    Ref<TextStorage> keepAlive(this);
    Pass pending;
    t_pendingPasses.push_back({this, &pending});
    // Removes the entry on an exception too. Being declared after pending, it is destroyed first,
    // so the list never points to a dead pass.
    struct Unlist {
        ~Unlist() { t_pendingPasses.pop_back(); }
    } unlist;
    int passes = 0;
    while (m_current.mask != 0) {
        m_processing = true;
        m_layoutManagersTold = false;
        try {
            processEditing();
        } catch (...) {
            // Without this reset, m_processing would stay set and no later edit could start a
            // pass. The text keeps its changes; only their notice is lost.
            m_processing = false;
            m_layoutManagersTold = false;
            m_current = {};
            throw;
        }
        m_processing = false;
        m_layoutManagersTold = false;
        // Edits that came after the layout managers were told become the next pass; if there were
        // none, the mask is 0 and the loop ends.
        m_current = std::exchange(pending, Pass{});
        if (++passes == MaximumPassesPerEdit && m_current.mask != 0) {
            qWarning("TextStorage: edits made while processing edits keep coming; pass dropped");
            m_current = {};
        }
    }
}

void TextStorage::processEditing()
{
    if (TextStorageDelegate *d = delegate())
        d->textStorageWillProcessEditing(this);
    // Read only after the first notice, since edits the delegate makes there join this pass.
    const Range range = editedRange();
    if (!range.isNotFound() && isValidRange(range, length()))
        fixAttributesInRange(range);
    // Fetched again because the first notice may have changed or cleared the delegate.
    if (TextStorageDelegate *d = delegate())
        d->textStorageDidProcessEditing(this);
    tellLayoutManagers();
}

void TextStorage::fixAttributesInRange(Range range)
{
    // A repair counts as an attribute edit of the same pass, so the layout managers hear of it
    // with the rest.
    if (m_contents.fixAttachmentAttributeInRange(range))
        m_current.add(EditedAttributes, range, 0);
}

void TextStorage::tellLayoutManagers()
{
    if (m_layoutManagersTold)
        return;
    // Set before anyone is told, so that edits made by a listener go to the pending pass.
    m_layoutManagersTold = true;
    if (!m_links || m_links->layoutManagers.empty())
        return;
    // Copied, as are the listeners below, so everyone told hears the same pass. A listener added
    // meanwhile is not in the copy and has to wait for a later pass.
    const Pass pass = m_current;
    const Range invalidated = m_contents.paragraphRangeForRange(pass.range);
    // A layout manager may remove itself (or another) while told.
    const std::vector<TextStorageLayoutListener *> listeners = m_links->layoutManagers;
    for (TextStorageLayoutListener *listener : listeners) {
        const std::vector<TextStorageLayoutListener *> &current = layoutManagers();
        if (std::find(current.begin(), current.end(), listener) != current.end())
            listener->textStorageEditedRangeChangeInLengthInvalidatedRange(this, pass.mask, pass.range, pass.delta,
                                                                           invalidated);
    }
}

void TextStorage::addLayoutManager(TextStorageLayoutListener *layoutManager)
{
    if (!layoutManager)
        return;
    std::vector<TextStorageLayoutListener *> &managers = links().layoutManagers;
    // Adding one twice has no effect, so each is told once a pass. The list holds plain pointers:
    // a layout manager must be removed before it is destroyed.
    if (std::find(managers.begin(), managers.end(), layoutManager) == managers.end())
        managers.push_back(layoutManager);
}

void TextStorage::removeLayoutManager(TextStorageLayoutListener *layoutManager)
{
    if (m_links)
        std::erase(m_links->layoutManagers, layoutManager);
}

} // namespace platform
