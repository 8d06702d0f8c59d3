#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class CVColumn;
class CVItem;
class CVObjectValue;
class CVOutline;
class CVSiblingHeadingClasses;
namespace platform {
class UndoManager;
}
class VFEnumNameTable;

// Where empty cells go when rows are sorted (a process-wide preference).
enum CVEmptyValueSortBehavior : int {
    CVEmptyValueSortAtEnd = 0,       // after the others, whatever the direction
    CVEmptyValueSortAtBeginning = 1, // before the others, whatever the direction
    CVEmptyValueSortHigh = 2,        // as if greater than every value
    CVEmptyValueSortLow = 3,         // as if smaller than every value
};

// Sorts the children of rows by the columns that have a sort order. Sorting
// stays within one parent, is stable (ties keep their order) and is undone as
// one permutation per parent.
class CVItemSorter {
public:
    static const QString EmptyValueSortBehaviorKey; // "CVEmptyValueSortBehavior"

    struct Key {
        CVColumn *column;
        int ordering; // -1 ascending, 1 descending
    };
    using Context = std::vector<Key>;

    // The outline's sort keys: its columns with the status column just before
    // the outline column, keeping those that sort. False when none sorts.
    static bool buildSortOrderings(const CVOutline *outline, QList<CVColumn *> *columns, QList<int> *orderings);
    static Context contextForColumnsOrderings(const QList<CVColumn *> &columns, const QList<int> &orderings);

    // -1, 0 (only for the same row) or 1; rows equal under every key keep the
    // order of their sequence numbers, so two rows never tie.
    static int compareRows(CVItem *a, CVItem *b, const Context &context);

    static void sortChildrenInRange(CVItem *row, platform::Range range, const Context &context, bool recursively, bool onlyIfNeeded);
    // Sorts every run of two or more adjacent children that are in the set,
    // throughout the subtree of the row.
    static void sortItems(CVItem *row, const QSet<const CVItem *> &items, const Context &context);
    static void undoSortRange(CVItem *row, const std::vector<platform::Ref<CVItem>> &children, platform::Range range);
    // Moves the children of the range back where a sort took them from (with
    // `inverse`) or again where it put them; registers the opposite step.
    static void undoSortPermutation(CVItem *row, const std::vector<quint32> &order, platform::Range range, bool inverse);

    // Asked between rows and comparisons by a sort the user's change starts
    // (Sort, Keep Sorted turned on, a column's sort order changed, rows
    // sorted again after an edit): true stops it, the rows put back in their
    // order before, and then `stopped` runs (ending the process, as a rule).
    static void setStopAsked(bool (*asked)(), void (*stopped)());
    // Runs a change whose sorts may be stopped. Stopped, the rows it reordered
    // and then `putBack` (what it changed besides, undone without undo) go
    // back, and the earlier commands of a script's burst with them (see
    // cvundo::takeBackHeldBurst), before `stopped` runs. Nested, the
    // outermost change does all this. A sort that only follows an edit
    // (`followsAnEdit`) takes back nothing but its own reordering: the edit
    // was the person's, done and answered, and its rows stay marked to be
    // sorted.
    static void runStoppable(platform::UndoManager *um, const std::function<void()> &change, std::function<void()> putBack = {},
                             bool followsAnEdit = false);

    // Whether a stopped sort left rows of the outline unsorted under Keep
    // Sorted, since its last sort of every row that needs it: a file written
    // meanwhile asks for them to be sorted as it is read.
    static bool rowsLeftUnsorted(const CVOutline *outline);
    static void setRowsLeftUnsorted(CVOutline *outline, bool flag);

    // The preference, read again after any change of the user defaults.
    static int emptyValueSortBehavior();
    static const VFEnumNameTable *emptyValueSortBehaviorTable();

    // Whether the row's style lets sorting reorder its children.
    static bool allowsChildSorting(const CVItem *row);

    // Rows with children that sorting has looked at since the start: what
    // a walk costs, for diagnostics.
    static quint64 visitedRowCount() { return s_visitedRowCount.load(std::memory_order_relaxed); }

private:
    static std::atomic<quint64> s_visitedRowCount;
    // Whether moving the row changes the heading it shows.
    static bool headingMovesWithPosition(CVItem *row, CVSiblingHeadingClasses *schemes);
    // What childrenDidChange does after the children from `index` on were
    // reordered, when the caller found out, with nothing run since, whether
    // any of their headings moves with them.
    static void childrenReordered(CVItem *row, qsizetype index, bool headingsMove);
    static void permuteChildren(CVItem *row, platform::Range range, const std::vector<quint32> &order, bool inverse);
};
