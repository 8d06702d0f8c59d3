#pragma once

#include "Importing/CVImportLimits.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>

class CVColumn;
class CVItem;
class CVOutline;
class QString;
namespace platform {
class AttributedString;
}

// The level list of the loaders of nested records: entry [n] is the most
// recent row at depth n (the root row at 0). Records that skip levels join
// the deepest row there is. A row that would nest past the import bound
// does not fit: its loader refuses the file rather than flattening it.
class CVImportedRows {
public:
    CVImportedRows(CVItem *root, int maxDepth = CVImportLimits::MaxDepth, qsizetype maxRows = CVImportLimits::MaxRows);

    // The row that a record of this parent depth joins.
    CVItem *parentForDepth(int depth) const;
    int clampedDepth(int depth) const;
    // Whether a row joining this parent depth stays within the bound.
    bool fitsAtDepth(int depth) const { return clampedDepth(depth) < m_maxDepth; }
    // Adds the row as the last child of the parent at depth and makes it the
    // entry below: appended, or replacing the entry there (answered).
    CVItem *addRowAtDepth(CVItem *row, int depth);
    const QList<CVItem *> &entries() const { return m_entries; }

    // The same walk on numbers alone, so a loader can refuse a file nested
    // past the bound before it makes a row: false once a record at this
    // parent depth would not fit.
    class Depths {
    public:
        explicit Depths(int maxDepth = CVImportLimits::MaxDepth) : m_maxDepth(maxDepth) {}
        bool add(int depth);

    private:
        int m_maxDepth;
        int m_entries = 1;
    };

    // Counts rows made; false once the bound is passed.
    bool countRows(qsizetype rows);
    qsizetype rowCount() const { return m_rows; }

private:
    QList<CVItem *> m_entries;
    int m_maxDepth;
    qsizetype m_maxRows;
    qsizetype m_rows = 0;
};

// A copy of the row's subtree, values and styles in its own outline, made
// the way a script's duplicate makes one (through the row pasteboard data);
// null when the copy does not read back.
platform::Ref<CVItem> CVCreateCopyOfItem(CVItem *item);

// Sets a value read from a file as a string, as the native reader makes a
// plain text: on the base style the row gives it when set (the shared style
// of plain cells while the row's style is only promised). setStringForColumn
// makes a cell style of the row's, and with it the row's style, for every text.
void CVSetReadStringForColumn(CVItem *item, const QString &string, CVColumn *column);

// The same for styled text: setAttributedStringValueForColumn tidies each
// text's styles on a cell style of its own, which the row then swaps for the
// shared one and tidies again; on the shared style the look-ups of one row
// serve the next.
void CVSetReadAttributedStringForColumn(CVItem *item, const platform::AttributedString &string, CVColumn *column);

// Expands every row with children at or below these rows, without notices
// (the rows are still being read).
void CVExpandReadRows(const QList<CVItem *> &rows);
