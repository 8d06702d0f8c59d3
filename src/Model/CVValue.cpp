/*
 * Stores the values of outline cells, records undo for them and passes changes on to row and
 * outline. A change enters either through setObjectValue or through a cell's rich text reporting
 * an edit, and both end in itemDidChange, which hands the row the sort, style and summary
 * consequences. A text points back to its cell by bare address, so each operation that moves,
 * replaces or ends a cell also updates that link. The totals of average cells live in one shared
 * table keyed by cell address and must follow the cell in the same way.
 */
#include "Model/CVValue.h"

#include "Model/CVCellBlock.h"
#include "Model/CVColumn.h"
#include "Model/CVGenericItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/DecimalNumber.h"

#include <new>
#include <unordered_map>

static_assert(sizeof(CVValue) == 20, "a cell grew");

namespace {

// The running figures of average cells, beside the cells: few columns
// average, and a cell's address is stable while it exists.
struct AverageFigures {
    platform::DecimalNumber total;
    quint32 count = 0;
};

std::unordered_map<const CVValue *, AverageFigures> &averageFigures()
{
    static auto *const figures = new std::unordered_map<const CVValue *, AverageFigures>; // rows may outlive static destruction
    return *figures;
}

} // namespace

// The text may outlive the cell, for instance in an undo step, so its back pointer is cleared
// here. It is left alone when it already names another cell. Erasing the figures keeps a later
// cell at this address from inheriting them.
CVValue::~CVValue()
{
    if (CVTextStorage *text = m_objectValue.textStorage(); text && text->cellDelegate() == this)
        text->setCellDelegate(nullptr);
    if (m_isAverage)
        averageFigures().erase(this);
}

void CVValue::make(quint32 key, quint8 slot, const CVObjectValue &objectValue, const CVColumn *column, bool average)
{
    m_key = key;
    m_slot = DetachedSlot;
    m_isSummaryValid = false;
    m_isNote = false;
    m_didChange = false;
    m_isEmpty = true;
    m_sortOnChange = column && column->sortOrder() != 0;
    m_summarizeOnChange = column && column->summaryClass() != nullptr;
    m_isAverage = average;
    // What setting the value on a cell without a row comes to: a free slot
    // holds nothing, and nothing is registered or reported.
    m_isSummaryValid = true;
    m_objectValue = objectValue;
    if (CVTextStorage *text = m_objectValue.textStorage())
        text->setCellDelegate(this);
    m_isEmpty = objectValue.isNone();
    m_slot = slot;
}

// The order matters: copying first points the text at this cell and duplicates the figures, so
// clearing the other cell leaves the text's new link intact and erases only the old entry.
void CVValue::takeFrom(CVValue &other)
{
    copyFrom(other);
    other.clear();
}

// The slot number is not copied, because it describes where this cell lies rather than what it
// holds.
void CVValue::copyFrom(const CVValue &other)
{
    m_objectValue = other.m_objectValue;
    m_key = other.m_key;
    m_isSummaryValid = other.m_isSummaryValid;
    m_isNote = other.m_isNote;
    m_didChange = other.m_didChange;
    m_isEmpty = other.m_isEmpty;
    m_sortOnChange = other.m_sortOnChange;
    m_summarizeOnChange = other.m_summarizeOnChange;
    m_isAverage = other.m_isAverage;
    if (m_isAverage) {
        auto &figures = averageFigures();
        // The figures are copied out before the new entry is inserted, since an insertion may
        // rehash the table and invalidate the iterator.
        if (auto it = figures.find(&other); it != figures.end())
            figures[this] = AverageFigures(it->second);
    }
    if (CVTextStorage *text = m_objectValue.textStorage())
        text->setCellDelegate(this);
}

void CVValue::clear()
{
    if (CVTextStorage *text = m_objectValue.textStorage(); text && text->cellDelegate() == this)
        text->setCellDelegate(nullptr);
    // Has to run before the flag is reset below, or the entry would stay behind under this
    // address.
    if (m_isAverage)
        averageFigures().erase(this);
    m_objectValue = CVObjectValue();
    m_key = 0;
    m_isSummaryValid = false;
    m_isNote = false;
    m_didChange = false;
    m_isEmpty = true;
    m_sortOnChange = false;
    m_summarizeOnChange = false;
    m_isAverage = false;
}

CVItem *CVValue::item() const
{
    return m_slot == DetachedSlot ? nullptr : CVCellBlock::ofCell(this)->row;
}

platform::UndoManager *CVValue::undoManager() const
{
    CVItem *row = item();
    return row ? row->undoManager() : nullptr;
}

bool CVValue::setObjectValue(const CVObjectValue &value)
{
    // Set even when the value turns out equal, so a summary recomputed to the same result still
    // counts as valid.
    m_isSummaryValid = true;
    if (value == m_objectValue)
        return false;
    CVItem *row = item();
    platform::UndoManager *um = row ? row->undoManager() : nullptr;
    if (cvundo::isUndoingOrRedoing(um) && row->outline())
        row->outline()->itemWillUndoOrRedoInColumnChangeType(row, row->columnForValue(this), 0);
    // Undo runs through this same method and so records the redo: changing 3 to 5 stores 3, and
    // undoing stores 5 before putting 3 back.
    if (row) {
        // The inverse finds the cell again through its row: cells are no
        // objects of their own to aim an undo step at.
        cvundo::registerInverse<CVGenericItem>(um, static_cast<CVGenericItem *>(row),
                                               [key = m_key, old = m_objectValue](CVGenericItem &self) {
                                                   if (CVValue *cell = self.existingValueForKey(key))
                                                       cell->setObjectValue(old);
                                               });
    }

    // The row hears of the departing text while its link to this cell still stands.
    if (CVTextStorage *old = m_objectValue.textStorage(); old && old->cellDelegate() == this) {
        if (row)
            row->_cellTextWillLeave(old);
        old->setCellDelegate(nullptr);
    }
    // Read before the assignment, since the outline needs the state on both sides of the change.
    const int oldState = m_objectValue.checkboxState();
    m_objectValue = value;
    if (CVTextStorage *text = m_objectValue.textStorage())
        text->setCellDelegate(this);
    if (CVOutline *outline = row ? row->outline() : nullptr)
        outline->_childStateChanged(row, m_key, oldState, m_objectValue.checkboxState());
    // A text counts as filled until it processes an edit.
    m_isEmpty = value.isNone();
    itemDidChange();
    return true;
}

void CVValue::itemDidChange()
{
    CVItem *row = item();
    if (!row)
        return;
    CVColumn *column = m_summarizeOnChange ? row->columnForValue(this) : nullptr;
    CVTextStorage *text = m_objectValue.textStorage();
    const bool coalesce = text && !text->currentEditDueToBaseStyleChange();
    row->itemValueDidChangeCoalesceStylesInSummaryColumn(m_sortOnChange, coalesce, column);
}

// Either pointer may be null. Without stored figures both results are zero, so check the count
// before dividing. Leaves 10 and 20 under one child (30, 2) and a leaf 60 (60, 1) give 90 / 3 =
// 30, where averaging 15 and 60 would give 37.5.
void CVValue::getTotalCount(platform::DecimalNumber *total, quint32 *count) const
{
    const auto &figures = averageFigures();
    const auto it = m_isAverage ? figures.find(this) : figures.end();
    if (total)
        *total = it != figures.end() ? it->second.total : platform::DecimalNumber();
    if (count)
        *count = it != figures.end() ? it->second.count : 0;
}

void CVValue::setTotalCount(const platform::DecimalNumber &total, quint32 count)
{
    if (!m_isAverage)
        return;
    AverageFigures &figures = averageFigures()[this];
    figures.total = total;
    figures.count = count;
}

void CVValue::fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage)
{
    // Updated before the report, so the row already sees a text edited down to nothing as empty.
    m_isEmpty = !textStorage || textStorage->length() == 0;
    itemDidChange();
}

void CVValue::fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *)
{
    CVItem *row = item();
    if (row && row->outline())
        row->outline()->itemWillUndoOrRedoInColumnChangeType(row, row->columnForValue(this), 1);
}

CVCellBlock *CVCellBlock::make(CVItem *row, quint16 capacity)
{
    // Header and slots share one allocation: capacity 4 adds 80 bytes. The slots remain raw memory
    // here.
    void *memory = ::operator new(sizeof(CVCellBlock) + size_t(capacity) * sizeof(CVValue));
    auto *block = new (memory) CVCellBlock{row, nullptr, capacity, 0};
    return block;
}

void CVCellBlock::destroy(CVCellBlock *block)
{
    CVValue *cells = block->cells();
    // Only slots below the used count are destroyed, so each of those must hold a constructed
    // cell, even if it is free.
    for (quint16 i = 0; i < block->used; ++i)
        cells[i].~CVValue();
    block->~CVCellBlock();
    ::operator delete(block);
}
