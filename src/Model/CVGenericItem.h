#pragma once

#include "Model/CVItem.h"

#include <unordered_map>
#include <vector>

struct CVCellBlock;

// The concrete row class: one cell per touched column, keyed by the column's
// identifier and made on first use with the type's default.
class CVGenericItem : public CVItem {
public:
    CVGenericItem(CVOutline *outline, const QString &identifier = QString());
    ~CVGenericItem() override;

    CVValue *_internalValueForColumnCreateDefaultValueCreated(CVColumn *column, bool create, const CVObjectValue *defaultValue,
                                                              bool *created);
    CVValue *internalValueForColumn(CVColumn *column) override;
    CVObjectValue valueForColumnCreateHasValue(CVColumn *column, bool create, bool *hasValue) override;
    bool concreteSetValueForColumn(const CVObjectValue &value, CVColumn *column) override;
    // Replaces a cell by a copy of a detached one, or with null removes it.
    // Undoable: the inverse puts back a copy of what the cell held.
    void _setInternalValueForColumn(const CVValue *value, CVColumn *column);
    CVColumn *columnForValue(const CVValue *value) const override;
    // False only when no cell's text but the skipped column's has a run styled its own way
    // (every cell looked at in place, no value copied); true when any may.
    bool anyCellTextMayHaveStyledRun(const CVColumn *skipped) const;
    // The cell under a column identifier (or cell key), never making one.
    CVValue *existingValueForIdentifier(const QString &identifier) const;
    CVValue *existingValueForKey(quint32 key) const;
    qsizetype cellCount() const;

    void columnChangedSortOrdering(CVColumn *column) override;
    void columnChangedSummary(CVColumn *column) override;
    void recursivelyRemoveInternalValuesForColumnOnlyIfParent(CVColumn *column, bool onlyIfParent) override;
    void summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(CVColumn *column, bool removingLastChild) override;
    void recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(CVColumn *column, bool onlyIfParent, bool force) override;
    void convertValuesWithFormatterForColumn(const CVFormatter *oldFormatter, CVColumn *column) override;
    // The flush's walk: as the whole one from here, but going down only into
    // the listed children (CVItem::_summaryNeedsWalk), the last first.
    using PendingSummaryChildren = std::unordered_map<const CVItem *, std::vector<CVItem *>>;
    void recalculatePendingSummaryValuesForColumn(CVColumn *column, const PendingSummaryChildren &pending);

private:
    CVValue *_existingValueForColumn(const CVColumn *column) const;
    // A free slot for a new cell, adding a block when all are taken.
    CVValue *freeCellSlot(quint8 *slot);

    // Few columns per row: a flat list of cells beats a hash in size and
    // speed. Cells are kept under their column's cell key (CVCellKeys.h), not
    // its identifier, in blocks that never move (CVCellBlock.h).
    CVCellBlock *m_cells = nullptr;
};
