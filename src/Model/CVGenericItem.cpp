#include "Model/CVGenericItem.h"

#include "Model/CVCellBlock.h"
#include "Model/CVCellKeys.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVOutline.h"
#include "Model/CVUndo.h"
#include "Model/CVTextStorage.h"
#include "Model/CVValue.h"
#include "Model/Summaries/CVSummary.h"
#include "Varn/Style/VSStyle.h"

#include <algorithm>
#include <new>

using platform::Ref;

namespace {

// A detached cell kept by the undo step that can put it back.
class DetachedCell : public platform::RefCounted {
public:
    CVValue cell;
};

} // namespace

CVGenericItem::CVGenericItem(CVOutline *outline, const QString &identifier) : CVItem(outline, identifier) {}

CVGenericItem::~CVGenericItem()
{
    for (CVCellBlock *block = m_cells; block;) {
        CVCellBlock *next = block->next;
        CVCellBlock::destroy(block);
        block = next;
    }
}

// Calls f(cell) for every cell held, in slot order, until f answers true;
// answers that cell.
template <class F>
static CVValue *findCell(CVCellBlock *blocks, F &&f)
{
    for (CVCellBlock *block = blocks; block; block = block->next) {
        CVValue *cells = block->cells();
        for (quint16 i = 0; i < block->used; ++i) {
            if (!cells[i].isFree() && f(cells[i]))
                return &cells[i];
        }
    }
    return nullptr;
}

qsizetype CVGenericItem::cellCount() const
{
    qsizetype count = 0;
    findCell(m_cells, [&count](CVValue &) {
        ++count;
        return false;
    });
    return count;
}

CVValue *CVGenericItem::existingValueForKey(quint32 key) const
{
    if (!key)
        return nullptr;
    return findCell(m_cells, [key](CVValue &cell) { return cell.cellKey() == key; });
}

CVValue *CVGenericItem::existingValueForIdentifier(const QString &identifier) const
{
    return existingValueForKey(cvcellkeys::existingKeyForIdentifier(identifier));
}

CVValue *CVGenericItem::_existingValueForColumn(const CVColumn *column) const
{
    return existingValueForKey(column->cellKey());
}

CVValue *CVGenericItem::freeCellSlot(quint8 *slot)
{
    CVCellBlock **link = &m_cells;
    quint32 capacity = 0;
    for (CVCellBlock *block = m_cells; block; block = block->next) {
        CVValue *cells = block->cells();
        for (quint16 i = 0; i < block->used; ++i) {
            if (cells[i].isFree()) {
                *slot = quint8(i);
                return &cells[i];
            }
        }
        if (block->used < block->capacity) {
            *slot = quint8(block->used);
            return new (&cells[block->used++]) CVValue;
        }
        capacity += block->capacity;
        link = &block->next;
    }
    // Room for every column at once: a row read from a file fills them one
    // by one. Columns added later get blocks of their own.
    const qsizetype columns = outline() ? outline()->columnCount() : 0;
    const qsizetype wanted = std::clamp<qsizetype>(columns - qsizetype(capacity), 1, CVCellBlock::MaximumCapacity);
    CVCellBlock *block = CVCellBlock::make(this, quint16(wanted));
    *link = block;
    *slot = 0;
    block->used = 1;
    return new (block->cells()) CVValue;
}

CVValue *CVGenericItem::_internalValueForColumnCreateDefaultValueCreated(CVColumn *column, bool create,
                                                                       const CVObjectValue *defaultValue, bool *created)
{
    if (created)
        *created = false;
    if (!column)
        return nullptr;
    const quint32 key = column->cellKey();
    if (CVValue *cell = existingValueForKey(key))
        return cell;
    if (!create)
        return nullptr;
    // Only a text starts from a style: a checkbox or an empty cell needs none made.
    // A value given is taken as it is, not copied (a reference taken and dropped a value read).
    CVObjectValue madeDefault;
    if (!defaultValue)
        madeDefault = column->type()->_type() == CVRichTextColumnType
                          ? column->type()->createDefaultValueInOutline(outline(), baseStyleForTextInColumn(column).get())
                          : column->type()->createDefaultValueInOutline(outline());
    const CVObjectValue &initial = defaultValue ? *defaultValue : madeDefault;
    const CVSummary *summary = column->summaryClass();
    const bool average = summary && summary->valueClass() == CVSummary::ValueClass::Average;
    quint8 slot = 0;
    CVValue *cell = freeCellSlot(&slot);
    cell->make(key, slot, initial, column, average);
    if (CVOutline *counting = outline(); counting && counting->_keepsChildStateCounts())
        counting->_childStateChanged(this, key, column->type()->createDefaultValueInOutline(counting).checkboxState(),
                                     initial.checkboxState());
    if (created)
        *created = true;
    return cell;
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
        // undo gives back the untouched row. Asked first: a row read from a
        // file registers nothing, and the column is not retained for it.
        if (platform::UndoManager *um = undoManager(); um && um->isUndoRegistrationEnabled()) {
            Ref<CVColumn> retainedColumn(column);
            cvundo::registerInverse<CVGenericItem>(um, this, [retainedColumn](CVGenericItem &self) {
                self._setInternalValueForColumn(nullptr, retainedColumn.get());
            });
        }
        cell->itemDidChange();
        return true;
    }
    return cell->setObjectValue(value);
}

void CVGenericItem::_setInternalValueForColumn(const CVValue *value, CVColumn *column)
{
    if (!column)
        return;
    const quint32 key = column->cellKey();
    CVValue *current = existingValueForKey(key);
    if (current == value)
        return;
    // The state the parent's counts hold for this row, and the one it gets.
    CVOutline *counting = outline() && outline()->_keepsChildStateCounts() ? outline() : nullptr;
    const int absentState = counting ? column->type()->createDefaultValueInOutline(counting).checkboxState() : 0;
    const int oldState = current ? current->objectValue().checkboxState() : absentState;
    const int newState = value ? value->objectValue().checkboxState() : absentState;
    // What the cell held goes to the inverse, detached, so undo puts back
    // the same value, flags and (for a text) the text still reporting to it.
    Ref<DetachedCell> old;
    if (current) {
        old = platform::make<DetachedCell>();
        old->cell.takeFrom(*current);
    }
    Ref<CVColumn> retainedColumn(column);
    cvundo::registerInverse<CVGenericItem>(undoManager(), this, [old, retainedColumn](CVGenericItem &self) {
        self._setInternalValueForColumn(old ? &old->cell : nullptr, retainedColumn.get());
    });
    if (value) {
        quint8 slot = current ? current->m_slot : 0;
        CVValue *cell = current ? current : freeCellSlot(&slot);
        cell->copyFrom(*value);
        cell->m_key = key;
        cell->m_slot = slot;
    }
    if (counting)
        counting->_childStateChanged(this, key, oldState, newState);
    // A cell gone (or put back as it was) is the walk's to make or work out again.
    _summaryNeedsWalk();
    itemDidChange();
}

CVColumn *CVGenericItem::columnForValue(const CVValue *value) const
{
    // Only a cell this row holds names a column here.
    if (!value || value->item() != this || value->isFree())
        return nullptr;
    return outline() ? outline()->columnForIdentifier(cvcellkeys::identifierForKey(value->m_key)) : nullptr;
}

bool CVGenericItem::anyCellTextMayHaveStyledRun(const CVColumn *skipped) const
{
    const quint32 skippedKey = skipped ? skipped->cellKey() : 0;
    return findCell(m_cells, [skippedKey](CVValue &cell) {
               if (cell.cellKey() == skippedKey || !cell.objectValue().isRichText())
                   return false;
               const CVTextStorage *text = cell.objectValue().textStorage();
               return text && text->length() != 0 && !text->hasOnlyPlainRuns();
           })
           != nullptr;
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
    _summaryNeedsWalk();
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

namespace {
// A child's notice may have replaced the value meanwhile (its key changed): that one is left alone.
void summarizeChildrenInto(CVValue *value, CVColumn *column, quint32 key)
{
    if (value->cellKey() != key)
        return;
    if (const CVSummary *summary = column->summaryClass())
        summary->calculateSummary(value, column);
    if (value->cellKey() == key)
        value->setIsSummaryValid(true);
}
} // namespace

void CVGenericItem::recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(CVColumn *column, bool onlyIfParent, bool force)
{
    if (!column || (onlyIfParent && !hasChildren()))
        return;
    bool created = false;
    CVValue *value = _internalValueForColumnCreateDefaultValueCreated(column, true, nullptr, &created);
    if (!force && !created && value->isSummaryValid())
        return;
    // The cell keeps its place while the row lives; it may be taken out
    // meanwhile, and then its slot is free or holds another column's cell.
    const Ref<CVItem> retained(this);
    const quint32 key = column->cellKey();
    // Walked in place, each child held while it is visited (an observer of a
    // value notice may change the children): a copy of 100,000 children was a
    // fresh block and a count change of each on every Return.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (i >= m_children.size()) {
            if (m_children.empty())
                break;
            i = m_children.size() - 1;
        }
        const Ref<CVItem> child = m_children[i];
        CVItem::_countSummaryRowVisited();
        child->recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(column, onlyIfParent, force);
    }
    summarizeChildrenInto(value, column, key);
}

void CVGenericItem::recalculatePendingSummaryValuesForColumn(CVColumn *column, const PendingSummaryChildren &pending)
{
    if (!column)
        return;
    bool created = false;
    CVValue *value = _internalValueForColumnCreateDefaultValueCreated(column, true, nullptr, &created);
    if (!created && value->isSummaryValid())
        return;
    const Ref<CVItem> retained(this);
    const quint32 key = column->cellKey();
    if (const auto listed = pending.find(this); listed != pending.end()) {
        for (CVItem *row : listed->second) {
            // An observer of a value notice may have moved it meanwhile.
            auto *child = dynamic_cast<CVGenericItem *>(row);
            if (!child || child->parent() != this)
                continue;
            const Ref<CVItem> held(child);
            CVItem::_countSummaryRowVisited();
            child->recalculatePendingSummaryValuesForColumn(column, pending);
        }
    }
    summarizeChildrenInto(value, column, key);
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
