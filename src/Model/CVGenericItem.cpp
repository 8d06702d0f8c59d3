#include "Model/CVGenericItem.h"

#include "Model/CVAverageValue.h"
#include "Model/CVCellKeys.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVOutline.h"
#include "Model/CVUndo.h"
#include "Model/CVValue.h"
#include "Model/Summaries/CVSummary.h"
#include "Varn/Style/VSStyle.h"

using platform::Ref;

CVGenericItem::CVGenericItem(CVOutline *outline, const QString &identifier) : CVItem(outline, identifier) {}

CVGenericItem::~CVGenericItem()
{
    for (auto &entry : m_columnValues) {
        if (entry.value->item() == this)
            entry.value->_setItem(nullptr);
    }
}

qsizetype CVGenericItem::indexForKey(quint32 key) const
{
    if (!key)
        return -1;
    for (size_t i = 0; i < m_columnValues.size(); ++i) {
        if (m_columnValues[i].key == key)
            return qsizetype(i);
    }
    return -1;
}

CVValue *CVGenericItem::existingValueForIdentifier(const QString &identifier) const
{
    const qsizetype index = indexForKey(cvcellkeys::existingKeyForIdentifier(identifier));
    return index >= 0 ? m_columnValues[size_t(index)].value.get() : nullptr;
}

CVValue *CVGenericItem::_existingValueForColumn(const CVColumn *column) const
{
    const qsizetype index = indexForKey(column->cellKey());
    return index >= 0 ? m_columnValues[size_t(index)].value.get() : nullptr;
}

CVValue *CVGenericItem::_internalValueForColumnCreateDefaultValueCreated(CVColumn *column, bool create,
                                                                       const CVObjectValue *defaultValue, bool *created)
{
    if (created)
        *created = false;
    if (!column)
        return nullptr;
    const quint32 key = column->cellKey();
    if (const qsizetype index = indexForKey(key); index >= 0)
        return m_columnValues[size_t(index)].value.get();
    if (!create)
        return nullptr;
    const CVObjectValue initial = defaultValue ? *defaultValue : column->type()->createDefaultValueInOutline(outline(), baseStyleForTextInColumn(column).get());
    const CVSummary *summary = column->summaryClass();
    Ref<CVValue> value = summary && summary->valueClass() == CVSummary::ValueClass::Average
                             ? Ref<CVValue>(platform::make<CVAverageValue>(this, initial, column))
                             : platform::make<CVValue>(this, initial, column);
    // Room for every column at once: a row read from a file fills them one by one.
    if (m_columnValues.empty() && outline())
        m_columnValues.reserve(size_t(outline()->columnCount()));
    m_columnValues.push_back(Cell{key, value});
    if (created)
        *created = true;
    return value.get();
}

CVValue *CVGenericItem::internalValueForColumn(CVColumn *column)
{
    return _internalValueForColumnCreateDefaultValueCreated(column, true, nullptr, nullptr);
}

CVObjectValue CVGenericItem::valueForColumnCreateHasValue(CVColumn *column, bool create, bool *hasValue)
{
    CVValue *value = _internalValueForColumnCreateDefaultValueCreated(column, create, nullptr, nullptr);
    if (hasValue)
        *hasValue = value != nullptr;
    return value ? value->objectValue() : CVObjectValue();
}

bool CVGenericItem::concreteSetValueForColumn(const CVObjectValue &value, CVColumn *column)
{
    bool created = false;
    CVValue *cell = _internalValueForColumnCreateDefaultValueCreated(column, true, &value, &created);
    if (!cell)
        return false;
    if (created) {
        // The cell did not exist before: its inverse removes it again, so
        // undo gives back the untouched row.
        Ref<CVColumn> retainedColumn(column);
        cvundo::registerInverse<CVGenericItem>(undoManager(), this, [retainedColumn](CVGenericItem &self) {
            self._setInternalValueForColumn(nullptr, retainedColumn.get());
        });
        cell->itemDidChange();
        return true;
    }
    return cell->setObjectValue(value);
}

void CVGenericItem::_setInternalValueForColumn(CVValue *value, CVColumn *column)
{
    if (!column)
        return;
    const quint32 key = column->cellKey();
    const qsizetype index = indexForKey(key);
    Ref<CVValue> old = index >= 0 ? m_columnValues[size_t(index)].value : nullptr;
    if (old.get() == value)
        return;
    Ref<CVColumn> retainedColumn(column);
    cvundo::registerInverse<CVGenericItem>(undoManager(), this, [old, retainedColumn](CVGenericItem &self) {
        self._setInternalValueForColumn(old.get(), retainedColumn.get());
    });
    if (old && old->item() == this)
        old->_setItem(nullptr);
    if (value) {
        value->_setItem(this);
        if (index >= 0)
            m_columnValues[size_t(index)].value = Ref<CVValue>(value);
        else
            m_columnValues.push_back(Cell{key, Ref<CVValue>(value)});
    } else if (index >= 0) {
        m_columnValues.erase(m_columnValues.begin() + index);
    }
    itemDidChange();
}

CVColumn *CVGenericItem::columnForValue(const CVValue *value) const
{
    for (const auto &entry : m_columnValues) {
        if (entry.value.get() == value)
            return outline() ? outline()->columnForIdentifier(cvcellkeys::identifierForKey(entry.key)) : nullptr;
    }
    return nullptr;
}

void CVGenericItem::columnChangedSortOrdering(CVColumn *column)
{
    if (CVValue *value = _existingValueForColumn(column))
        value->setSortOnChange(column->sortOrder() != 0);
    for (const auto &child : m_children)
        child->columnChangedSortOrdering(column);
}

void CVGenericItem::columnChangedSummary(CVColumn *column)
{
    if (CVValue *value = _existingValueForColumn(column))
        value->setSummarizeOnChange(column->summaryClass() != nullptr);
    for (const auto &child : m_children)
        child->columnChangedSummary(column);
}

void CVGenericItem::recursivelyRemoveInternalValuesForColumnOnlyIfParent(CVColumn *column, bool onlyIfParent)
{
    if (!onlyIfParent || hasChildren())
        _setInternalValueForColumn(nullptr, column);
    for (const auto &child : m_children)
        child->recursivelyRemoveInternalValuesForColumnOnlyIfParent(column, onlyIfParent);
}

void CVGenericItem::summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(CVColumn *column, bool removingLastChild)
{
    CVValue *value = column ? _existingValueForColumn(column) : nullptr;
    if (!value)
        return;
    const CVSummary *summary = column->summaryClass();
    const bool wantsAverage = summary && summary->valueClass() == CVSummary::ValueClass::Average;
    if (summary && value->isAverageValue() == wantsAverage) {
        if (cvundo::isUndoingOrRedoing(undoManager()))
            value->setIsSummaryValid(true);
        else
            value->setIsSummaryValid(removingLastChild ? false : !hasChildren());
    } else {
        itemValueDidChangeCoalesceStylesInSummaryColumn(value->sortOnChange(), false, nullptr);
        _setInternalValueForColumn(nullptr, column);
    }
    if (parent())
        parent()->summaryValuesNeedRecalculationInColumnDueToRemovingLastChild(column, false);
}

void CVGenericItem::recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(CVColumn *column, bool onlyIfParent, bool force)
{
    if (!column || (onlyIfParent && !hasChildren()))
        return;
    bool created = false;
    CVValue *value = _internalValueForColumnCreateDefaultValueCreated(column, true, nullptr, &created);
    if (!force && !created && value->isSummaryValid())
        return;
    Ref<CVValue> retained(value);
    const Children children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(column, onlyIfParent, force);
    if (const CVSummary *summary = column->summaryClass())
        summary->calculateSummary(retained.get(), column);
    retained->setIsSummaryValid(true);
}

void CVGenericItem::convertValuesWithFormatterForColumn(const CVFormatter *oldFormatter, CVColumn *column)
{
    bool hasValue = false;
    const CVObjectValue old = valueForColumnCreateHasValue(column, false, &hasValue);
    if (hasValue) {
        const CVObjectValue converted = createConvertedValueFormatterForColumn(old, oldFormatter, column);
        _setValueForColumnRecursivelyUpdateParentSummary(converted, column, false, false);
    }
    for (const auto &child : Children(m_children))
        child->convertValuesWithFormatterForColumn(oldFormatter, column);
}
