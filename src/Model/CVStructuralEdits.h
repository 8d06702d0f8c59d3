#pragma once

#include <QList>

class CVItem;
class CVOutline;

// Shared steps of the outline's structural edits of rows (the edits
// themselves are CVOutline's members, defined beside these).
class CVStructuralEdits {
public:
    // Raises NSInvalidArgumentException unless every row hangs in the
    // outline's tree below its root.
    static void checkRowsBelongToOutline(const CVOutline *outline, const QList<CVItem *> &items);
    // The rows without repeats, in their first order.
    static QList<CVItem *> withoutRepeats(const QList<CVItem *> &items);
    // Sequences the rows and orders them with one of CVItem's comparisons.
    static QList<CVItem *> sequencedAndSorted(CVOutline *outline, const QList<CVItem *> &items, int (CVItem::*compare)(const CVItem *) const);
    // The stacked rows that stay when the given rows leave the tree.
    static QList<CVItem *> hoistingLeftWithout(const CVOutline *outline, const QList<CVItem *> &leaving);
};
