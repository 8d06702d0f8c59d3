#include "Model/CVValue.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"

static_assert(sizeof(void *) != 8 || sizeof(CVValue) == 56, "a cell grew");

CVValue::CVValue(CVItem *item, const CVObjectValue &objectValue, const CVColumn *column)
{
    m_isNote = false;
    m_didChange = false;
    m_isEmpty = true;
    m_sortOnChange = column && column->sortOrder() != 0;
    m_summarizeOnChange = column && column->summaryClass() != nullptr;
    setObjectValue(objectValue);
    m_item = item;
}

CVValue::~CVValue()
{
    if (CVTextStorage *text = m_objectValue.textStorage(); text && text->fastDelegate() == this)
        text->setFastDelegate(nullptr);
}

platform::UndoManager *CVValue::undoManager() const
{
    return m_item ? m_item->undoManager() : nullptr;
}

bool CVValue::setObjectValue(const CVObjectValue &value)
{
    m_isSummaryValid = true;
    if (value == m_objectValue)
        return false;
    platform::UndoManager *um = undoManager();
    if (cvundo::isUndoingOrRedoing(um) && m_item && m_item->outline())
        m_item->outline()->itemWillUndoOrRedoInColumnChangeType(m_item, m_item->columnForValue(this), 0);
    cvundo::registerInverse<CVValue>(um, this, [old = m_objectValue](CVValue &self) { self.setObjectValue(old); });

    if (CVTextStorage *old = m_objectValue.textStorage(); old && old->fastDelegate() == this) {
        if (m_item)
            m_item->_cellTextWillLeave(old);
        old->setFastDelegate(nullptr);
    }
    m_objectValue = value;
    if (CVTextStorage *text = m_objectValue.textStorage())
        text->setFastDelegate(this);
    // A text counts as filled until it processes an edit.
    m_isEmpty = value.isNone();
    itemDidChange();
    return true;
}

void CVValue::itemDidChange()
{
    if (!m_item)
        return;
    CVColumn *column = m_summarizeOnChange ? m_item->columnForValue(this) : nullptr;
    CVTextStorage *text = m_objectValue.textStorage();
    const bool coalesce = text && !text->currentEditDueToBaseStyleChange();
    m_item->itemValueDidChangeCoalesceStylesInSummaryColumn(m_sortOnChange, coalesce, column);
}

void CVValue::fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage)
{
    m_isEmpty = !textStorage || textStorage->length() == 0;
    itemDidChange();
}

void CVValue::fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *)
{
    if (m_item && m_item->outline())
        m_item->outline()->itemWillUndoOrRedoInColumnChangeType(m_item, m_item->columnForValue(this), 1);
}
