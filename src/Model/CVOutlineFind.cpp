/*
 * Searches the rich text cells of an outline, given as a list of items (rows) and a list of
 * columns, for a pattern or a misspelling, and replaces matches throughout them. The walk over the
 * cells is in iterateCells; the searches hand it a callback that returns true to stop at the cell
 * of interest. The "next" functions work in three stages: the rest of the current cell, then the
 * other cells, then the current cell again from its far side. A pattern's direction is overridden
 * only while a search runs. Two function pointers shared by the whole file let a long replacement
 * be stopped and rolled back.
 */
#include "Model/CVOutlineFind.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutlineRange.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <utility>
#include <vector>

using platform::Range;
using platform::Ref;

namespace {

constexpr int RichTextColumnType = 0;

// Both pointers may be null: without the first a replacement can't be stopped, without the second
// a stop goes unannounced.
bool (*g_stopAsked)() = nullptr;
void (*g_stopped)() = nullptr;

// The rich text of a cell; null for other column types and for cells without a value.
CVTextStorage *textOf(CVItem *item, CVColumn *column)
{
    if (!item || !column || column->typeCode() != RichTextColumnType)
        return nullptr;
    // Starts as false, so the cell counts as empty unless the call reports a value.
    bool hasValue = false;
    const CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &hasValue);
    return hasValue ? value.textStorage() : nullptr;
}

// Compares item and column by identity and ignores the range. A null start matches no cell.
bool isStart(const CVOutlineRange *start, CVItem *item, CVColumn *column)
{
    return start && start->item() == item && start->column() == column;
}

// Searches in one direction for the duration, whatever the pattern says.
class Direction {
public:
    // The old direction is read in the initialiser list, before the body overwrites it, so the
    // destructor can put it back on every return path. The pattern must outlive this object.
    Direction(VAFindPattern *pattern, bool forward) : m_pattern(pattern), m_old(pattern->backwards())
    {
        pattern->setBackwards(!forward);
    }
    ~Direction() { m_pattern->setBackwards(m_old); }

private:
    VAFindPattern *m_pattern;
    bool m_old;
};

// A null text or a negative length counts as no match, so callers needn't test for either first.
std::optional<Range> findIn(VAFindPattern *pattern, CVTextStorage *text, Range range)
{
    Range found;
    if (text && range.length >= 0 && text->findPatternInRangeFoundRange(pattern, range, &found))
        return found;
    return std::nullopt;
}

// The shared checker stands in only for a null argument. A checker that was passed in but is
// unavailable gives null and is not replaced by the shared one.
platform::SpellChecker *checkerOrShared(platform::SpellChecker *checker)
{
    checker = checker ? checker : platform::SpellChecker::sharedSpellChecker();
    return checker && checker->isAvailable() ? checker : nullptr;
}

// Passes the result through while recording whether there was one. The outcome pointer is
// optional.
Ref<CVOutlineRange> answer(Ref<CVOutlineRange> found, CVOutlineFind::SpellingOutcome *outcome)
{
    if (outcome)
        *outcome = found ? CVOutlineFind::SpellingOutcome::FoundMisspelling : CVOutlineFind::SpellingOutcome::NothingMisspelt;
    return found;
}

// Kept apart from an empty answer, so the caller can tell "nothing misspelt" from "could not
// check".
Ref<CVOutlineRange> noDictionary(CVOutlineFind::SpellingOutcome *outcome)
{
    if (outcome)
        *outcome = CVOutlineFind::SpellingOutcome::NoDictionary;
    return {};
}

std::optional<Range> misspellingIn(platform::SpellChecker *checker, CVTextStorage *text, qsizetype from, int tag)
{
    if (!text || from > text->length())
        return std::nullopt;
    // The search doesn't wrap inside the text; callers that want the words before their starting
    // point ask again from 0.
    const Range found = checker->checkSpellingOfStringStartingAtLanguageWrapInSpellDocumentWithTagWordCount(
        text->string(), from, checker->language(), false, tag, nullptr);
    if (found.location == Range::NotFound || found.length == 0)
        return std::nullopt;
    return found;
}

Ref<CVOutlineRange> rangeOf(CVItem *item, CVColumn *column, Range range)
{
    return platform::make<CVOutlineRange>(item, column, range);
}

} // namespace

// Visits cells row by row, starting with the starting cell itself, or the first cell if there is
// none, and returns the cell at which the callback said true. Empty lists, or a starting cell that
// isn't in them, give no result and no callback.
std::optional<CVOutlineFind::Cell> CVOutlineFind::iterateCells(const CellCallback &callback,
                                                               const QList<CVItem *> &items,
                                                               const QList<CVColumn *> &columns,
                                                               const CVOutlineRange *startingCell, bool forward,
                                                               bool wrap)
{
    if (items.isEmpty() || columns.isEmpty())
        return std::nullopt;
    const qsizetype startRow = startingCell ? items.indexOf(startingCell->item()) : 0;
    const qsizetype startColumn = startingCell ? columns.indexOf(startingCell->column()) : 0;
    if (startRow < 0 || startColumn < 0)
        return std::nullopt;
    qsizetype row = startRow, column = startColumn;
    const qsizetype rows = items.size(), count = columns.size();
    for (;;) {
        if (callback(items[row], columns[column]))
            return Cell{items[row], columns[column]};
        // The column moves first and carries into the row. With 2 rows and 3 columns, going
        // forward from row 1, column 2 carries to row 2, which is past the end: the walk stops
        // there, or goes on at row 0, column 0 when wrapping.
        if (forward) {
            if (++column == count) {
                column = 0;
                if (++row == rows) {
                    if (!wrap)
                        return std::nullopt;
                    row = 0;
                }
            }
        } else {
            if (--column < 0) {
                column = count - 1;
                if (--row < 0) {
                    if (!wrap)
                        return std::nullopt;
                    row = rows - 1;
                }
            }
        }
        // Tested after the step, so the starting cell is visited once and a wrapping walk ends
        // after one full round. In a single cell outline it ends after one visit.
        if (row == startRow && column == startColumn)
            return std::nullopt;
    }
}

Ref<CVOutlineRange> CVOutlineFind::findCellWithPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                                       const QList<CVColumn *> &columns,
                                                       const CVOutlineRange *startingCell, bool ignoreStartingCell,
                                                       bool forward, bool wrap)
{
    if (!pattern)
        return {};
    Direction direction(pattern, forward);
    // Filled in by the callback, since the walk itself reports only the cell.
    Range match;
    const auto cell = iterateCells(
        [&](CVItem *item, CVColumn *column) {
            if (ignoreStartingCell && isStart(startingCell, item, column))
                return false;
            CVTextStorage *text = textOf(item, column);
            const auto found = text ? findIn(pattern, text, Range(0, text->length())) : std::nullopt;
            if (found)
                match = *found;
            return found.has_value();
        },
        items, columns, startingCell, forward, wrap);
    return cell ? rangeOf(cell->item, cell->column, match) : Ref<CVOutlineRange>();
}

Ref<CVOutlineRange> CVOutlineFind::findNextOfPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                                     const QList<CVColumn *> &columns, const CVOutlineRange *from,
                                                     bool forward, bool wrap)
{
    if (!pattern)
        return {};
    if (!from)
        return findCellWithPattern(pattern, items, columns, nullptr, false, forward, wrap);
    CVTextStorage *text = textOf(from->item(), from->column());
    const qsizetype length = text ? text->length() : 0;
    // The given range may be out of date, so it is cut to the present text: location 5 and length
    // 10 in a text of 8 characters become start 5 and end 8. A cell without text gives 0 and 0.
    const qsizetype start = std::clamp<qsizetype>(from->range().location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(from->range().location + from->range().length, start, length);
    {
        Direction direction(pattern, forward);
        // Forward goes on after the current match, backward looks only at what lies before it, so
        // the current match isn't returned at this stage.
        const Range rest = forward ? Range(end, length - end) : Range(0, start);
        if (const auto found = findIn(pattern, text, rest))
            return rangeOf(from->item(), from->column(), *found);
    }
    if (Ref<CVOutlineRange> other = findCellWithPattern(pattern, items, columns, from, true, forward, wrap))
        return other;
    if (!wrap || !items.contains(from->item()) || !columns.contains(from->column()))
        return {};
    // Wrapped round to the starting cell: the part on the other side of the start.
    Direction direction(pattern, forward);
    // This part includes the current range, so a sole match is found again. With a match at 3 to 6
    // in a text of 10, forward searches 0 to 6 and backward 3 to 10.
    const Range before = forward ? Range(0, end) : Range(start, length - start);
    if (const auto found = findIn(pattern, text, before))
        return rangeOf(from->item(), from->column(), *found);
    return {};
}

// Collects matches in reading order, each search starting where the last match ended. The callback
// returns false throughout, so the walk covers every cell.
QList<Ref<CVOutlineRange>> CVOutlineFind::rangesMatchingPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                                                 const QList<CVColumn *> &columns)
{
    QList<Ref<CVOutlineRange>> ranges;
    if (!pattern)
        return ranges;
    Direction direction(pattern, true);
    iterateCells(
        [&](CVItem *item, CVColumn *column) {
            CVTextStorage *text = textOf(item, column);
            if (!text)
                return false;
            const QString &string = text->string();
            const qsizetype length = string.size();
            qsizetype position = 0;
            // Position may equal the length, which gives an empty pattern match its chance at the
            // end of the text or in an empty text.
            while (position <= length) {
                const auto found = findIn(pattern, text, Range(position, length - position));
                if (!found)
                    break;
                ranges.append(rangeOf(item, column, *found));
                qsizetype next = found->location + found->length;
                if (found->length == 0) {
                    // An empty match: step over one character (a whole surrogate pair).
                    next = found->location + 1;
                    // For a pair at 4 and 5, an empty match at 4 gives next 5, which would split
                    // the pair, so it moves on to 6.
                    if (next < length && string.at(next - 1).isHighSurrogate() && string.at(next).isLowSurrogate())
                        ++next;
                }
                // An empty match must still advance the position, or the loop would not end. After
                // one at the very end, position is length + 1 and the loop stops.
                position = std::max(next, position + (found->length == 0 ? 1 : 0));
            }
            return false;
        },
        items, columns, nullptr, true, false);
    return ranges;
}

// Sets both functions for all later replacements, in place of the earlier ones.
void CVOutlineFind::setStopAsked(bool (*asked)(), void (*stopped)())
{
    g_stopAsked = asked;
    g_stopped = stopped;
}

void CVOutlineFind::replaceAllOfPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                        const QList<CVColumn *> &columns, const CVOutlineRange *ignoreCell)
{
    if (!pattern)
        return;
    Direction direction(pattern, true);
    // Stopped part way, the outline goes back to how it was before: half of
    // a Replace All, kept without its undo, is a state the user never chose.
    struct Before {
        Ref<CVTextStorage> text;
        platform::AttributedString string;
    };
    std::vector<Before> changed;
    bool stopped = false;
    iterateCells(
        [&](CVItem *item, CVColumn *column) {
            // Asked before each cell, not within one. A stop requested during the last cell is
            // therefore not noticed, and the replacement stands.
            if (g_stopAsked && g_stopAsked()) {
                stopped = true;
                return true;
            }
            if (isStart(ignoreCell, item, column))
                return false;
            if (CVTextStorage *text = textOf(item, column)) {
                bool kept = false;
                text->replaceAllOfPatternStartFunctionEndFunction(
                    pattern,
                    [&](qsizetype, qsizetype, const QString &) {
                        // Only the first call for a cell stores its text, so cells where this is
                        // never called are neither copied nor restored.
                        if (!std::exchange(kept, true))
                            changed.push_back({Ref<CVTextStorage>(text), text->attributedString()});
                        return true;
                    },
                    {});
            }
            return false;
        },
        items, columns, nullptr, true, false);
    // The walk's own result isn't used; this flag alone tells a stop from a normal end.
    if (!stopped)
        return;
    // Newest first: if one text was reached twice, its oldest copy is put back last and wins.
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        it->text->setAttributedString(it->string);
    changed.clear();
    cvundo::takeBackHeldBurst(items.isEmpty() ? nullptr : items.first()->undoManager());
    // Told last, when the texts are already restored.
    if (g_stopped)
        g_stopped();
}

// Returns the first misspelling of the first cell that has one, walking forward and wrapping round
// to the cells before the starting cell.
Ref<CVOutlineRange> CVOutlineFind::checkSpellingOfItems(const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                                                        const CVOutlineRange *startingCell, bool ignoreStartingCell,
                                                        platform::SpellChecker *checker, SpellingOutcome *outcome,
                                                        int spellDocumentTag)
{
    checker = checkerOrShared(checker);
    if (!checker)
        return noDictionary(outcome);
    Range word;
    const auto cell = iterateCells(
        [&](CVItem *item, CVColumn *column) {
            if (ignoreStartingCell && isStart(startingCell, item, column))
                return false;
            const auto found = misspellingIn(checker, textOf(item, column), 0, spellDocumentTag);
            if (found)
                word = *found;
            return found.has_value();
        },
        items, columns, startingCell, true, true);
    return answer(cell ? rangeOf(cell->item, cell->column, word) : Ref<CVOutlineRange>(), outcome);
}

Ref<CVOutlineRange> CVOutlineFind::nextMisspelling(const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                                                   const CVOutlineRange *from, platform::SpellChecker *checker,
                                                   SpellingOutcome *outcome, int spellDocumentTag)
{
    checker = checkerOrShared(checker);
    if (!checker)
        return noDictionary(outcome);
    if (!from)
        return checkSpellingOfItems(items, columns, nullptr, false, checker, outcome, spellDocumentTag);
    CVTextStorage *text = textOf(from->item(), from->column());
    const qsizetype end = from->range().location + from->range().length;
    // Starts after the current word. If the text has since become shorter than that, misspellingIn
    // reports nothing and the search moves on to the other cells.
    if (const auto found = misspellingIn(checker, text, std::max<qsizetype>(end, 0), spellDocumentTag))
        return answer(rangeOf(from->item(), from->column(), *found), outcome);
    // Passes no outcome, because an empty result here isn't final: the starting cell is still to
    // be looked at again.
    if (Ref<CVOutlineRange> other = checkSpellingOfItems(items, columns, from, true, checker, nullptr, spellDocumentTag))
        return answer(other, outcome);
    if (!items.contains(from->item()) || !columns.contains(from->column()))
        return answer({}, outcome);
    // Round to the starting cell again: its words before the start.
    if (const auto found = misspellingIn(checker, text, 0, spellDocumentTag); found && found->location < end)
        return answer(rangeOf(from->item(), from->column(), *found), outcome);
    return answer({}, outcome);
}
