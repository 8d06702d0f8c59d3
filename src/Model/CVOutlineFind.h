#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>

#include <functional>
#include <optional>

namespace platform {
class SpellChecker;
}
class CVColumn;
class CVItem;
class CVOutlineRange;
class VAFindPattern;

// Find, replace and spelling across the cells of a set of rows and columns:
// one walk over the grid (rows in the given order, each row's columns in the
// given order) and its users. Only rich-text cells take part; values are
// never created by looking. A starting cell is given as an outline range
// (its row and column; the range is the position inside the cell where the
// "from" forms go on).
class CVOutlineFind {
public:
    struct Cell {
        CVItem *item;
        CVColumn *column;
    };
    using CellCallback = std::function<bool(CVItem *item, CVColumn *column)>;

    // Visits every cell at most once, the starting cell (or the first cell)
    // first, stepping forward (next column, then the next row) or backward,
    // wrapping at the ends when asked; answers the first cell the callback
    // accepts. Nothing when the starting row or column is not in the lists,
    // or the lists are empty.
    static std::optional<Cell> iterateCells(const CellCallback &callback, const QList<CVItem *> &items,
                                            const QList<CVColumn *> &columns, const CVOutlineRange *startingCell,
                                            bool forward, bool wrap);

    // The first cell (from the starting cell, which is skipped when asked)
    // whose text holds the pattern, with the match (the last one in the cell
    // when going backward).
    static platform::Ref<CVOutlineRange> findCellWithPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                                             const QList<CVColumn *> &columns,
                                                             const CVOutlineRange *startingCell,
                                                             bool ignoreStartingCell, bool forward, bool wrap);
    // The next match after (before, going backward) the starting range: the
    // rest of its cell, the other cells, then, wrapping, the rest of its
    // cell from the other end.
    static platform::Ref<CVOutlineRange> findNextOfPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                                           const QList<CVColumn *> &columns, const CVOutlineRange *from,
                                                           bool forward, bool wrap);
    // Every match, in walk order and within a cell from the start. A match of
    // nothing moves the search on by one character, so every pattern ends.
    static QList<platform::Ref<CVOutlineRange>> rangesMatchingPattern(VAFindPattern *pattern,
                                                                       const QList<CVItem *> &items,
                                                                       const QList<CVColumn *> &columns);
    // Replaces every match except in the cell to leave out. Each replacement
    // registers its own inverse in the undo group the caller has open (and
    // names), so one undo reverts them all. Stopped between cells (see
    // setStopAsked), it puts back every cell it changed before it returns.
    static void replaceAllOfPattern(VAFindPattern *pattern, const QList<CVItem *> &items,
                                    const QList<CVColumn *> &columns, const CVOutlineRange *ignoreCell);

    // Asked between cells by Replace All: true stops it, the cells it changed
    // put back, and then `stopped` runs (ending the process, as a rule).
    static void setStopAsked(bool (*asked)(), void (*stopped)());

    // Why a spelling search answered what it did: a null answer means either
    // that nothing is misspelt or that there is no dictionary to check with.
    enum class SpellingOutcome { FoundMisspelling, NothingMisspelt, NoDictionary };

    // The next cell holding a misspelled word, walking forward with wrap, with
    // the word's range. Words ignored under the spell document's tag pass. The checker defaults to the shared one; without any
    // (or with one that has no dictionary), nothing is found and the outcome
    // says so.
    static platform::Ref<CVOutlineRange> checkSpellingOfItems(const QList<CVItem *> &items,
                                                              const QList<CVColumn *> &columns,
                                                              const CVOutlineRange *startingCell,
                                                              bool ignoreStartingCell,
                                                              platform::SpellChecker *checker = nullptr,
                                                              SpellingOutcome *outcome = nullptr,
                                                              int spellDocumentTag = 0);
    // The next misspelled word after the starting range: later words of its
    // cell first (so a cell's second misspelling follows its first), then the
    // other cells, then the words of its cell before it.
    static platform::Ref<CVOutlineRange> nextMisspelling(const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                                                         const CVOutlineRange *from,
                                                         platform::SpellChecker *checker = nullptr,
                                                         SpellingOutcome *outcome = nullptr,
                                                         int spellDocumentTag = 0);

private:
    CVOutlineFind() = delete;
};
