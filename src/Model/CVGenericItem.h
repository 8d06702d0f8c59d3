#pragma once

#include "Model/CVItem.h"

#include <utility>
#include <vector>

// The concrete row class: one cell value object per touched column, keyed by
// the column's identifier and made on first use with the type's default.
class CVGenericItem : public CVItem {
public:
    CVGenericItem(CVOutline *outline, const QString &identifier = QString());
    ~CVGenericItem() override;

    CVValue *_internalValueForColumnCreateDefaultValueCreated(CVColumn *column, bool create, const CVObjectValue *defaultValue,
                                                              bool *created);
    CVValue *internalValueForColumn(CVColumn *column) override;
    CVObjectValue valueForColumnCreateHasValue(CVColumn *column, bool create, bool *hasValue) override;
    bool concreteSetValueForColumn(const CVObjectValue &value, CVColumn *column) override;
    // Replaces (or with null removes) a cell's value object. Undoable.
    void _setInternalValueForColumn(CVValue *value, CVColumn *column);
    CVColumn *columnForValue(const CVValue *value) const override;
    // The cell value object under a column identifier, never making one.
    CVValue *existingValueForIdentifier(const QString &identifier) const;
    qsizetype cellCount() const { return qsizetype(m_columnValues.size()); }

    void columnChangedSortOrdering(CVColumn *column) override;
    void columnChangedSummary(CVColumn *column) override;
    void recursivelyRemoveInternalValuesForColumnOnlyIfParent(CVColumn *column, bool onlyIfParent) override;
    void summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(CVColumn *column, bool removingLastChild) override;
    void recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(CVColumn *column, bool onlyIfParent, bool force) override;
    void convertValuesWithFormatterForColumn(const CVFormatter *oldFormatter, CVColumn *column) override;

private:
    qsizetype indexForKey(quint32 key) const;
    CVValue *_existingValueForColumn(const CVColumn *column) const;

    // Few columns per row: a flat list beats a hash in size and speed. Cells
    // are kept under their column's cell key (CVCellKeys.h), not its identifier.
    struct Cell {
        quint32 key;
        platform::Ref<CVValue> value;
    };
    std::vector<Cell> m_columnValues;
};
