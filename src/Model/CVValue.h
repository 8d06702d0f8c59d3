#pragma once

#include "Model/CVObjectValue.h"
#include "Model/CVTextStorageFastDelegate.h"
#include "Platform/Foundation/RefCounted.h"

class CVColumn;
class CVItem;

namespace platform {
class UndoManager;
}

// One cell: its object value, the row holding it, and the flags that say
// what a change of it must set off.
class CVValue : public platform::RefCounted, public CVTextStorageFastDelegate {
public:
    // The value is stored before the row is, so making a cell registers and
    // reports nothing.
    CVValue(CVItem *item, const CVObjectValue &objectValue, const CVColumn *column);
    ~CVValue() override;

    CVItem *item() const { return m_item; }
    void _setItem(CVItem *item) { m_item = item; }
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

    // Reports a change of the cell to its row.
    void itemDidChange();

    virtual bool isAverageValue() const { return false; }

    void fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage) override;
    void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *textStorage) override;

private:
    // In this order the flags fill the value's last word: 56 bytes a cell.
    CVItem *m_item = nullptr; // not retained
    CVObjectValue m_objectValue;
    bool m_isSummaryValid : 1 = false;
    bool m_isNote : 1 = false;
    bool m_didChange : 1 = false;
    bool m_isEmpty : 1 = true;
    bool m_sortOnChange : 1 = false;
    bool m_summarizeOnChange : 1 = false;
};
