#pragma once

#include "Model/CVObjectValue.h"

class CVColumn;
class CVItem;
class CVTextStorage;
struct CVCellBlock;

namespace platform {
class DecimalNumber;
class UndoManager;
} // namespace platform

// One cell: its object value and the flags that say what a change of it must
// set off. A cell is no heap object of its own: it lives in a slot of its
// row's cell blocks (CVCellBlock), which never move, so its address holds
// while the row keeps it. A cell taken out of its row lives on detached
// (without row) only inside the undo step that can put it back.
class CVValue {
public:
    // A detached cell holding nothing.
    CVValue() = default;
    CVValue(const CVValue &) = delete;
    CVValue &operator=(const CVValue &) = delete;
    ~CVValue();

    // The row holding the cell; null while detached or being made.
    CVItem *item() const;
    const CVObjectValue &objectValue() const { return m_objectValue; }
    // True when the value changed. Undoable.
    bool setObjectValue(const CVObjectValue &value);
    platform::UndoManager *undoManager() const;

    bool isEmpty() const { return m_isEmpty; }
    void setIsEmpty(bool flag) { m_isEmpty = flag; }
    bool isSummaryValid() const { return m_isSummaryValid; }
    void setIsSummaryValid(bool flag) { m_isSummaryValid = flag; }
    bool sortOnChange() const { return m_sortOnChange; }
    void setSortOnChange(bool flag) { m_sortOnChange = flag; }
    bool summarizeOnChange() const { return m_summarizeOnChange; }
    void setSummarizeOnChange(bool flag) { m_summarizeOnChange = flag; }
    bool isNote() const { return m_isNote; }
    void setIsNote(bool flag) { m_isNote = flag; }

    // A slot of a row's cell block that holds no cell.
    bool isFree() const { return m_key == 0; }
    quint32 cellKey() const { return m_key; }

    // Reports a change of the cell to its row.
    void itemDidChange();

    // The cell of an average-summarised column carries the total and the
    // number of leaves below it, so a parent averages leaves, not averages.
    bool isAverageValue() const { return m_isAverage; }
    void getTotalCount(platform::DecimalNumber *total, quint32 *count) const;
    // Only for average cells.
    void setTotalCount(const platform::DecimalNumber &total, quint32 count);

    // What the cell's rich text tells it directly (it is the text's cell delegate).
    void fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage);
    void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *textStorage);

private:
    friend class CVGenericItem;
    friend struct CVCellBlock;

    static constexpr quint8 DetachedSlot = 0xff;

    // A fresh cell under a column's key: the value is stored before the cell
    // is placed in its row's slot, so making a cell registers and reports nothing.
    void make(quint32 key, quint8 slot, const CVObjectValue &objectValue, const CVColumn *column, bool average);
    // Moves everything the cell holds into this (detached or free) cell,
    // leaving the other one free; its text now reports here.
    void takeFrom(CVValue &other);
    // Copies everything another (detached) cell holds into this free slot.
    void copyFrom(const CVValue &other);
    // Back to a free slot holding nothing.
    void clear();

    CVObjectValue m_objectValue;
    quint32 m_key = 0; // the column's cell key (CVCellKeys.h); 0 in a free slot
    quint8 m_slot = DetachedSlot;
    bool m_isSummaryValid : 1 = false;
    bool m_isNote : 1 = false;
    bool m_didChange : 1 = false;
    bool m_isEmpty : 1 = true;
    bool m_sortOnChange : 1 = false;
    bool m_summarizeOnChange : 1 = false;
    bool m_isAverage : 1 = false;
};
