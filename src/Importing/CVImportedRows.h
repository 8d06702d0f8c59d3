#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>

class CVItem;
class CVOutline;

// The level list of the loaders of nested records: entry [n] is the most
// recent row at depth n (the root row at 0). Records that skip levels join
// the deepest row there is, and nothing nests deeper than the bound, so a
// damaged or hostile file keeps every row it holds without an unbounded tree.
class CVImportedRows {
public:
    CVImportedRows(CVItem *root, int maxDepth, qsizetype maxRows);

    // The row that a record of this parent depth joins.
    CVItem *parentForDepth(int depth) const;
    int clampedDepth(int depth) const;
    // Adds the row as the last child of the parent at depth and makes it the
    // entry below: appended, or replacing the entry there (answered).
    CVItem *addRowAtDepth(CVItem *row, int depth);
    const QList<CVItem *> &entries() const { return m_entries; }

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
