/*
 * Finds, replaces and checks spelling in the outline's cells and notes. Find and spelling share
 * one scan, which takes callbacks for the parts that differ: it tries the text in edit first, then
 * searches the model from that cell on, and finally opens the cell it found and selects the match
 * there. Each match is left as the text view's selection, and that is where the next search starts
 * and what a correction or replacement acts on. Replace All works on the model instead, after
 * ending the edit.
 */
#include "Interface/CVWindowController.h"

#include "Editing/CVTextView.h"
#include "Interface/CVDrawerControllerInterface.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineFind.h"
#include "Model/CVOutlineRange.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <QApplication>

namespace {

// Selection codes of a text view: select the whole text without scrolling.
constexpr platform::Range SelectAllWithoutScrolling{platform::Range::NotFound, 1};

void selectAndShow(platform::TextView *textView, platform::Range range)
{
    textView->setSelectedRange(range);
    textView->scrollRangeToVisible(range);
}

// The find callbacks: in the text in edit (from its selection, wrapping on
// the second try), and inside the cell just opened (from its start).
bool findInTextView(platform::TextView *textView, VAFindPattern *pattern, bool forward, bool firstTry)
{
    // The first try covers the text after the selection, or before it when going backwards. In "a
    // cat cat" with {2, 3} selected, a forward search looks at {5, 4} and finds the second word at
    // 6. The second try takes the whole text, so it can land on the present selection again if
    // that is the sole match.
    const QString string = textView->string();
    const platform::Range selection = textView->selectedRange();
    pattern->setBackwards(!forward);
    platform::Range found = platform::Range::notFound();
    const platform::Range rest = forward ? platform::Range{selection.location + selection.length,
                                                           string.size() - (selection.location + selection.length)}
                                         : platform::Range{0, selection.location};
    bool hit = pattern->findInRangeOfStringFoundRange(rest, string, &found);
    if (!hit && !firstTry)
        hit = pattern->findInStringFoundRange(string, &found);
    if (hit)
        selectAndShow(textView, found);
    return hit;
}

void findInOpenedTextView(platform::TextView *textView, VAFindPattern *pattern, bool forward)
{
    // Searches the whole text and ignores the selection: the cell has just been opened with
    // everything selected, so a search from the selection's end would have nothing left to look
    // at.
    pattern->setBackwards(!forward);
    platform::Range found = platform::Range::notFound();
    if (pattern->findInStringFoundRange(textView->string(), &found))
        selectAndShow(textView, found);
}

// The spelling callbacks.
bool checkSpellingInTextView(platform::TextView *textView, platform::SpellChecker *checker, bool firstTry, int tag)
{
    if (!checker)
        return false;
    // Starts behind the selection, so the word found last isn't reported again at once. Only the
    // second try wraps to the start of the text.
    const platform::Range selection = textView->selectedRange();
    const platform::Range found = checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        textView->string(), selection.location + selection.length, checker->language(), !firstTry, tag, nullptr);
    if (found.location == platform::Range::NotFound || found.length == 0)
        return false;
    // The panel gets exactly the word that is then selected. changeSpelling relies on this: it
    // corrects nothing unless the two are equal.
    platform::SpellingPanel::sharedSpellingPanel()->updateSpellingPanelWithMisspelledWord(
        textView->string().mid(found.location, found.length));
    selectAndShow(textView, found);
    return true;
}

void checkSpellingInOpenedTextView(platform::TextView *textView, platform::SpellChecker *checker, int tag)
{
    if (!checker)
        return;
    // Starts at 0 without wrapping, because the whole text of a cell just opened is still to be
    // checked.
    const platform::Range found = checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        textView->string(), 0, checker->language(), false, tag, nullptr);
    if (found.location == platform::Range::NotFound || found.length == 0)
        return;
    platform::SpellingPanel::sharedSpellingPanel()->updateSpellingPanelWithMisspelledWord(
        textView->string().mid(found.location, found.length));
    selectAndShow(textView, found);
}

} // namespace

// Collects from the hoisted root down, so find, spelling and Replace All stay inside the hoisted
// part. Without an outline the list is empty.
QList<CVItem *> CVWindowController::scannedItems() const
{
    QList<CVItem *> rows;
    if (CVOutline *o = outline())
        o->hoistedRootItem()->iterateDescendents([&rows](CVItem *row) {
            rows.append(row);
            return false;
        });
    return rows;
}

QList<CVColumn *> CVWindowController::scannedColumns() const
{
    QList<CVColumn *> columns;
    CVOutline *o = outline();
    if (!o)
        return columns;
    // The note column is held back and added last, wherever it stands in the outline, so that it
    // is listed once and comes after the other columns.
    for (CVColumn *column : o->columns())
        if (!column->isNoteColumn())
            columns.append(column);
    if (o->noteColumn())
        columns.append(o->noteColumn());
    return columns;
}

// An open cell editor wins over the note pane. The pane counts only while it is visible and it, or
// a widget inside it, has the focus.
platform::TextView *CVWindowController::_currentTextViewForFind() const
{
    if (platform::TextView *editor = currentFieldEditor())
        return editor;
    if (m_noteTextView && m_noteTextView->isVisible() &&
        (m_noteTextView->hasFocus() || m_noteTextView->isAncestorOf(QApplication::focusWidget())))
        return m_noteTextView;
    return nullptr;
}

// Chooses the cell where the scan begins: the cell in edit, else the note in the focused pane,
// else the first ordinary column of the selected row. startedInText is true for the first two,
// whose text the scan searches by itself. A null result means there is no starting cell.
platform::Ref<CVOutlineRange> CVWindowController::_startingCellForFind(bool *startedInText) const
{
    *startedInText = false;
    CVOutline *o = outline();
    if (!o || !m_outlineView)
        return nullptr;
    if (currentFieldEditor() && m_outlineView->editingRow() && m_outlineView->editingColumn()) {
        auto *row = dynamic_cast<CVItem *>(m_outlineView->editingRow()->item());
        auto *column = dynamic_cast<CVColumn *>(m_outlineView->editingColumn()->identifier());
        if (row && column) {
            *startedInText = true;
            return platform::make<CVOutlineRange>(row, column, currentFieldEditor()->selectedRange());
        }
    }
    auto *selected = dynamic_cast<CVItem *>(m_outlineView->selectedItem());
    if (m_noteTextView && _currentTextViewForFind() == m_noteTextView) {
        // The item noted for the pane comes before the selected one, which may be another row.
        CVItem *row = m_noteItem ? m_noteItem.get() : selected;
        if (row && o->noteColumn()) {
            *startedInText = true;
            return platform::make<CVOutlineRange>(row, o->noteColumn(), m_noteTextView->selectedRange());
        }
    }
    // No text is open here, so startedInText stays false and the model search includes this cell
    // itself, from its start.
    if (selected)
        if (CVColumn *column = o->firstColumnExcludingNoteColumn())
            return platform::make<CVOutlineRange>(selected, column, platform::Range{0, 0});
    return nullptr;
}

// Returns whether a match was found. The order is: rest of the text in edit, then the cells of the
// model, then, with wrap, the text in edit once more in full.
bool CVWindowController::scanContentInteriorMatchedInteriorForwardWrap(const FieldEditorCallback &fieldEditor,
                                                                       const InteriorCallback &interior,
                                                                       const MatchedInteriorCallback &matchedInterior,
                                                                       bool forward, bool wrap)
{
    CVOutline *o = outline();
    if (!o || !m_outlineView)
        return false;
    bool startedInText = false;
    platform::Ref<CVOutlineRange> start = _startingCellForFind(&startedInText);
    platform::TextView *textView = startedInText ? _currentTextViewForFind() : nullptr;
    if (textView && fieldEditor(textView, forward, true))
        return true;

    // startedInText is passed as the flag to ignore the starting cell, since its text was searched
    // just above.
    platform::Ref<CVOutlineRange> match =
        interior(o, scannedItems(), scannedColumns(), start.get(), startedInText, forward, wrap);
    if (!match) {
        // Reached when no cell matched. The part of the open text on the other side of the
        // selection hasn't been looked at yet, so the second try covers it.
        if (textView && wrap)
            return fieldEditor(textView, forward, false);
        return false;
    }

    CVItem *row = match->item();
    CVColumn *column = match->column();
    // The row may be inside a collapsed parent. It is revealed and the queued notifications are
    // flushed before the view is asked for it; otherwise rowForItem could miss a row that has only
    // just appeared.
    row->reveal();
    outlineViewFlushQueuedNotifications(m_outlineView);
    CVOutlineRow *viewRow = m_outlineView->rowForItem(row);
    if (viewRow)
        m_outlineView->selectRow(viewRow);

    platform::TextView *opened = nullptr;
    CVTableColumn *tableColumn = m_outlineView->tableColumnWithIdentifier(column);
    // Opens the text with everything selected and without scrolling; matchedInterior then narrows
    // the selection to the match and scrolls to it.
    if (column->isNoteColumn()) {
        opened = editNoteAndSelectRange(row, SelectAllWithoutScrolling);
    } else if (viewRow && tableColumn) {
        startEditingRowColumnRange(viewRow, tableColumn, SelectAllWithoutScrolling);
        opened = currentFieldEditor();
    }
    // No text could be opened for editing. The match still counts, so the cell is scrolled into
    // view and true is returned.
    if (!opened) {
        if (viewRow)
            m_outlineView->scrollRowToVisible(viewRow);
        if (tableColumn)
            m_outlineView->scrollColumnToVisible(tableColumn);
        return true;
    }
    matchedInterior(opened, forward);
    return true;
}

bool CVWindowController::findPatternBackwardsWrap(VAFindPattern *pattern, bool backwards, bool wrap)
{
    if (!pattern)
        return false;
    // The callbacks hold the bare pointer, so this reference keeps the pattern alive while cells
    // are opened and edits end during the scan.
    platform::Ref<VAFindPattern> keep(pattern);
    return scanContentInteriorMatchedInteriorForwardWrap(
        [pattern](platform::TextView *textView, bool forward, bool firstTry) {
            return findInTextView(textView, pattern, forward, firstTry);
        },
        [pattern](CVOutline *, const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                  const CVOutlineRange *startingCell, bool ignoreStartingCell, bool forward, bool wrapping) {
            // The direction is kept in the pattern, so each callback sets it again before it
            // searches.
            pattern->setBackwards(!forward);
            return CVOutlineFind::findCellWithPattern(pattern, items, columns, startingCell, ignoreStartingCell, forward,
                                                      wrapping);
        },
        [pattern](platform::TextView *textView, bool forward) { findInOpenedTextView(textView, pattern, forward); },
        !backwards, wrap);
}

// Runs the shared scan forward with wrap. With no checker the callbacks report no match, and the
// scan ends as if no word were misspelled.
void CVWindowController::checkSpelling(QObject *)
{
    platform::SpellChecker *checker =
        m_spellCheckerForTesting ? m_spellCheckerForTesting : platform::SpellChecker::sharedSpellChecker();
    const int tag = spellDocumentTag();
    const bool found = scanContentInteriorMatchedInteriorForwardWrap(
        [checker, tag](platform::TextView *textView, bool, bool firstTry) {
            return checkSpellingInTextView(textView, checker, firstTry, tag);
        },
        [checker, tag](CVOutline *, const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                       const CVOutlineRange *startingCell, bool ignoreStartingCell, bool, bool) {
            if (!checker)
                return platform::Ref<CVOutlineRange>();
            return CVOutlineFind::checkSpellingOfItems(items, columns, startingCell, ignoreStartingCell, checker,
                                                       nullptr, tag);
        },
        [checker, tag](platform::TextView *textView, bool) { checkSpellingInOpenedTextView(textView, checker, tag); },
        true, true);
    // An empty word tells the panel that nothing was found.
    if (!found)
        platform::SpellingPanel::sharedSpellingPanel()->updateSpellingPanelWithMisspelledWord(QString());
}

// The tag is made on first use and then kept, with 0 standing for none yet. checkSpelling and
// ignoreSpelling must use the same one, as the spell checker keeps ignored words per tag.
int CVWindowController::spellDocumentTag() const
{
    if (!m_spellDocumentTag)
        m_spellDocumentTag = platform::SpellChecker::uniqueSpellDocumentTag();
    return m_spellDocumentTag;
}

void CVWindowController::changeSpelling(QObject *sender)
{
    platform::SpellingPanel *panel = platform::SpellingPanel::fromSender(sender);
    // The shared panel is used only if it already exists, so this call doesn't create one.
    if (!panel && platform::SpellingPanel::sharedSpellingPanelExists())
        panel = platform::SpellingPanel::sharedSpellingPanel();
    if (!panel)
        return;
    const QString correction = panel->stringValue();
    // Only the word the check found, still selected, is corrected: in the
    // edited cell, else in the note pane (the panel has the focus meanwhile).
    auto holdsWord = [panel](platform::TextView *view) {
        // A null view gets an empty range, so the length test fails before the view is touched.
        // With "teh" in the panel, a view passes only while exactly "teh" is selected.
        const platform::Range range = view ? view->selectedRange() : platform::Range(0, 0);
        return range.length > 0 && view->string().mid(range.location, range.length) == panel->misspelledWord();
    };
    platform::TextView *textView = currentFieldEditor();
    if (!holdsWord(textView))
        textView = m_noteTextView && m_noteTextView->isVisible() ? m_noteTextView : nullptr;
    // The test is repeated because textView may now be the note pane or null.
    if (correction.isEmpty() || !holdsWord(textView))
        return;
    if (!textView->isEditable() || (m_outlineView && !m_outlineView->canChangeOutlineContent())) {
        platform::beep();
        return;
    }
    // Replaced as a user change, with the attributes that typing at this place would have.
    textView->replaceRangeWithAttributedStringAsUserChange(
        textView->selectedRange(), platform::AttributedString(correction, textView->typingAttributes()));
    setUndoActionName(QStringLiteral("Spelling Change"));
}

void CVWindowController::ignoreSpelling(QObject *sender)
{
    platform::SpellingPanel *panel = platform::SpellingPanel::fromSender(sender);
    if (!panel && platform::SpellingPanel::sharedSpellingPanelExists())
        panel = platform::SpellingPanel::sharedSpellingPanel();
    platform::SpellChecker *checker =
        m_spellCheckerForTesting ? m_spellCheckerForTesting : platform::SpellChecker::sharedSpellChecker();
    if (!panel || !checker || panel->misspelledWord().isEmpty())
        return;
    // Uses the tag that checkSpelling passes, so the next check skips the word.
    checker->ignoreWordInSpellDocumentWithTag(panel->misspelledWord(), spellDocumentTag());
}

void CVWindowController::replaceSelectionWithString(const QString &string)
{
    // An open cell editor is used even with an empty selection, and the string then goes in at the
    // caret. The note pane needs selected text, as it may be showing without being in use.
    platform::TextView *textView = currentFieldEditor();
    if (!textView && m_noteTextView && m_noteTextView->selectedRange().length > 0)
        textView = m_noteTextView;
    if (!textView)
        return;
    // A locked outline or a read-only text changes nothing.
    if (!textView->isEditable() || (m_outlineView && !m_outlineView->canChangeOutlineContent())) {
        platform::beep();
        return;
    }
    const platform::Range range = textView->selectedRange();
    textView->replaceRangeWithAttributedStringAsUserChange(range,
                                                           platform::AttributedString(string, textView->typingAttributes()));
}

void CVWindowController::replaceAllOfPattern(VAFindPattern *pattern)
{
    CVOutline *o = outline();
    if (!o || !pattern)
        return;
    if (m_outlineView && !m_outlineView->canChangeOutlineContent()) {
        platform::beep();
        return;
    }
    // Ends the edit first: the replacement works on the model, and an open editor would still hold
    // the text from before.
    if (m_outlineView)
        outlineViewEndEditing();
    CVOutlineFind::replaceAllOfPattern(pattern, scannedItems(), o->columns(), nullptr);
    setUndoActionName(QStringLiteral("Replace All"));
}

// Falls back to the note pane whether or not it has the focus. An empty selection gives an empty
// string, the same as having no text view.
QString CVWindowController::selectedString() const
{
    platform::TextView *textView = currentFieldEditor();
    if (!textView)
        textView = m_noteTextView;
    if (!textView)
        return QString();
    const platform::Range range = textView->selectedRange();
    return textView->string().mid(range.location, range.length);
}

void CVWindowController::setSearchStringFindScope(const QString &string, int scope)
{
    // Without a drawer the string and scope are dropped.
    if (CVDrawerControllerInterface *drawer = drawerController())
        drawer->setSearchStringFindScope(string, scope);
}
