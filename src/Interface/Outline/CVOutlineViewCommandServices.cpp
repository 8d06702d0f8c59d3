// What the commands need of the view around them: deleting the rows they act
// on, restoring selections on undo and redo, and the least form of the calls
// that reach the in-place editor (selection only, until the view edits).

#include "Interface/Outline/CVOutlineView.h"

#include "Editing/CVOutlineFieldEditor.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// An empty object whose address alone matters: it is the identity that undo registrations are
// filed under.
struct CommandUndoTarget : platform::RefCounted {};

} // namespace

// Makes the target on first use and returns the same one afterwards. m_commandUndoTarget owns the
// object, while m_undoTarget is a plain pointer that may already have been set elsewhere; in that
// case the earlier target is kept and returned, so all registrations share one target.
const platform::RefCounted *CVOutlineView::_undoTarget()
{
    if (!m_commandUndoTarget) {
        m_commandUndoTarget = platform::make<CommandUndoTarget>();
        if (!m_undoTarget)
            m_undoTarget = m_commandUndoTarget.get();
    }
    return m_undoTarget;
}

// Null without a data source, and a data source may itself answer null, so each registration below
// tests the result first.
platform::UndoManager *CVOutlineView::_dataSourceUndoManager()
{
    return m_dataSource ? m_dataSource->undoManagerForOutlineView(this) : nullptr;
}

// ---- Editing (least form)

void CVOutlineView::editItem(Item *item)
{
    if (!item || !m_dataSource)
        return;
    // Flushed before the row lookup, because a queued change may still have to add or replace the
    // row for this item.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (CVOutlineRow *row = rowForItem(item))
        editRowColumnWithEvent(row, firstEditableColumnInRow(row), nullptr);
}

// The column, range and event are ignored here: the call comes down to selecting the row and
// scrolling to it.
void CVOutlineView::editRowColumnRangeWithEvent(CVOutlineRow *row, CVTableColumn *, platform::Range, const platform::Event *)
{
    if (!row)
        return;
    // A row that is already selected is left alone, so a selection of several rows is not reduced
    // to this one.
    if (!isRowSelected(row))
        selectRow(row);
    scrollRowToVisible(row);
}

void CVOutlineView::editNoteRangeWithEvent(CVOutlineRow *row, platform::Range range, const platform::Event *event)
{
    editRowColumnRangeWithEvent(row, m_noteTextColumn.get(), range, event);
}

void CVOutlineView::textDidEndEditing()
{
    endEditing();
}

// 19 is the one direction that goes up; any other value goes down.
void CVOutlineView::_moveInDirectionAvoidingColumn(int direction, CVTableColumn *)
{
    // Without a cell editor the move goes from row to row.
    if (direction == 19)
        moveUp(nullptr);
    else
        moveDown(nullptr);
}

void CVOutlineView::_deleteBackwardInNonLiveEditingCell(QObject *)
{
    endEditing();
}

void CVOutlineView::_deleteForwardInNonLiveEditingCell(QObject *)
{
    endEditing();
}

// ---- Deleting the action rows

CVOutlineRow *CVOutlineView::_previousVisibleUnselectedRow(CVOutlineRow *row)
{
    // Walks upwards from the row, which is itself not a candidate, and stops at the root row, so
    // the root is never offered as the next selection.
    for (CVOutlineRow *r = row ? row->previousVisibleRow() : nullptr; r && !r->isRootRow(); r = r->previousVisibleRow())
        if (!isRowSelected(r))
            return r;
    return nullptr;
}

CVOutlineRow *CVOutlineView::_nextVisibleUnselectedRow(CVOutlineRow *row)
{
    for (CVOutlineRow *r = row ? row->nextVisibleRow() : nullptr; r; r = r->nextVisibleRow()) {
        bool taken = isRowSelected(r);
        // A row under a selected ancestor goes away with it, so it counts as taken too. With A
        // selected, its children A1 and A2 shown and B after them, the walk from A passes A1 and
        // A2 and returns B.
        for (CVOutlineRow *p = r->parent(); p && !taken && !p->isRootRow(); p = p->parent())
            taken = isRowSelected(p);
        if (!taken)
            return r;
    }
    return nullptr;
}

// Picks the item to select once the action rows are gone, looking upwards first and downwards only
// when nothing is left above. A right-clicked row takes the place of the selection as the starting
// point. With rows A, B, C and A selected, nothing lies above, so B is the answer; with all three
// selected it is null.
CVOutlineView::Item *CVOutlineView::_closestItemBeforeActionItems()
{
    CVOutlineRow *start = rightClickedRow() ? rightClickedRow() : firstSelectedRow();
    CVOutlineRow *row = _previousVisibleUnselectedRow(start);
    if (!row)
        row = _nextVisibleUnselectedRow(rightClickedRow() ? rightClickedRow() : lastSelectedRow());
    return row ? row->item() : nullptr;
}

// The mirror image: downwards from the last action row first, then upwards from the first.
CVOutlineView::Item *CVOutlineView::_closestItemAfterActionItems()
{
    CVOutlineRow *start = rightClickedRow() ? rightClickedRow() : lastSelectedRow();
    CVOutlineRow *row = _nextVisibleUnselectedRow(start);
    if (!row)
        row = _previousVisibleUnselectedRow(rightClickedRow() ? rightClickedRow() : firstSelectedRow());
    return row ? row->item() : nullptr;
}

// Moves the selection to the given item, or clears it when null, and then has the data source
// delete the action items. The order matters: the items are collected before the selection
// changes, and the selection leaves them before they are deleted.
void CVOutlineView::_deleteActionItemsSelectingItem(Item *item)
{
    if (!m_dataSource)
        return;
    ItemList items = actionItems();
    // Refs keep the items alive through the deletion and, copied into the undo closure, for as
    // long as that undo entry exists.
    QList<platform::Ref<Item>> keep;
    for (Item *i : items)
        keep.append(platform::Ref<Item>(i));
    platform::Ref<Item> next(item);
    if (next) {
        setSelectedItem(next.get());
        if (platform::UndoManager *undo = _dataSourceUndoManager()) {
            // The undo entry can outlive the view; QPointer turns null when the view is destroyed,
            // and the closure then does nothing.
            QPointer<CVOutlineView> self(this);
            // Registered ahead of the deletion because undo replays in reverse: whatever the
            // deletion records is undone first, so the old items are back before they are selected
            // again.
            undo->registerUndo(_undoTarget(), [self, keep] {
                ItemList again;
                for (const auto &i : keep)
                    again.append(i.get());
                if (self)
                    self->_toggleSelectedItems(again);
            });
        }
    } else {
        deselectAll();
    }
    _setRightClickedRow(nullptr);
    m_dataSource->outlineViewDeleteItems(this, items);
    scheduleLayout();
    ext::setActionName2(_dataSourceUndoManager(), QCoreApplication::translate("CVOutlineView", "Delete"));
    // Flush, then layout, then scroll: the selected row's position is only current once the
    // deletion has reached the rows and they have been laid out.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    layoutCellsIfNecessary();
    if (CVOutlineRow *row = selectedRow())
        scrollRowToVisible(row);
}

void CVOutlineView::_deleteColumns(const ItemList &identifiers)
{
    if (!m_dataSource)
        return;
    QList<platform::Ref<Item>> keep;
    for (Item *i : identifiers)
        keep.append(platform::Ref<Item>(i));
    // As with rows, the selection is registered before the removals, so undo brings the columns
    // back before selecting them.
    if (platform::UndoManager *undo = _dataSourceUndoManager()) {
        QPointer<CVOutlineView> self(this);
        undo->registerUndo(_undoTarget(), [self, keep] {
            ItemList again;
            for (const auto &i : keep)
                again.append(i.get());
            if (self)
                self->_toggleSelectedColumnIdentifiers(again);
        });
    }
    // Removed from last to first, so an undo that replays the removals in reverse restores them in
    // list order: a, b, c are removed as c, b, a and return as a, b, c.
    for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it)
        m_dataSource->outlineViewRemoveColumn(this, *it);
}

// ---- Selections restored by undo and redo (each registers its opposite)

void CVOutlineView::_toggleSelectedItems(const ItemList &items)
{
    QList<platform::Ref<Item>> previous;
    for (Item *i : selectedItems())
        previous.append(platform::Ref<Item>(i));
    if (platform::UndoManager *undo = _dataSourceUndoManager()) {
        QPointer<CVOutlineView> self(this);
        undo->registerUndo(_undoTarget(), [self, previous] {
            ItemList again;
            for (const auto &i : previous)
                again.append(i.get());
            if (self)
                self->_toggleSelectedItems(again);
        });
    }
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
    // Exposed before being selected, since an item inside a collapsed parent may have no row yet.
    exposeItems(items);
    setSelectedItems(items);
    scheduleLayout();
    if (CVOutlineRow *row = selectedRow())
        scrollRowToVisible(row);
}

void CVOutlineView::_toggleSelectedColumnIdentifiers(const ItemList &identifiers)
{
    // Copied before deselectAll() below, which would otherwise leave nothing to record.
    QList<platform::Ref<Item>> previous;
    for (const auto &column : m_selectedColumns)
        previous.append(platform::Ref<Item>(column->identifier()));
    if (platform::UndoManager *undo = _dataSourceUndoManager()) {
        QPointer<CVOutlineView> self(this);
        undo->registerUndo(_undoTarget(), [self, previous] {
            ItemList again;
            for (const auto &i : previous)
                again.append(i.get());
            if (self)
                self->_toggleSelectedColumnIdentifiers(again);
        });
    }
    deselectAll();
    // Identifiers that no longer have a column are skipped, and each column found extends the
    // selection instead of replacing it.
    for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it)
        if (CVTableColumn *column = tableColumnWithIdentifier(*it))
            selectColumnExtendSelection(column, true);
    if (CVTableColumn *column = selectedColumn())
        scrollColumnToVisible(column);
}

// Swaps the selected item, edited column and text range with the recorded ones, registering the
// present state as the opposite step. Without a field editor the recorded range is notFound, and
// without an edited column the recorded identifier is null.
void CVOutlineView::_toggleSelectionInItemColumnIdentifierRange(Item *item, Item *columnIdentifier, platform::Range range)
{
    platform::Ref<Item> current(selectedItem());
    platform::Ref<Item> currentColumn(editingColumn() ? editingColumn()->identifier() : nullptr);
    const platform::Range currentRange = fieldEditor() ? fieldEditor()->selectedRange() : platform::Range::notFound();
    if (platform::UndoManager *undo = _dataSourceUndoManager()) {
        QPointer<CVOutlineView> self(this);
        undo->registerUndo(_undoTarget(), [self, current, currentColumn, currentRange] {
            if (self)
                self->_toggleSelectionInItemColumnIdentifierRange(current.get(), currentColumn.get(), currentRange);
        });
    }
    // A null item means nothing was selected at the time: the opposite step is already registered,
    // but the present selection stays.
    if (!item)
        return;
    // Holds the item through the flush, which may drop other references to it.
    platform::Ref<Item> keep(item);
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
    exposeItems(ItemList{item});
    setSelectedItem(item);
    // Without a column only the row selection is restored; with one, editRowColumnRangeWithEvent()
    // does the scrolling.
    if (!columnIdentifier)
        scrollSelectedRowsToVisible();
    CVTableColumn *column = columnIdentifier ? tableColumnWithIdentifier(columnIdentifier) : nullptr;
    if (column)
        if (CVOutlineRow *row = rowForItem(item))
            editRowColumnRangeWithEvent(row, column, range, nullptr);
}

void CVOutlineView::_setFontFillColorStyles(const QColor &color, const std::vector<VSStyle *> &styles)
{
    if (m_dataSource)
        m_dataSource->outlineViewStartQueuingNotifications(this);
    // The list holds a Ref to each style, so none can go away while the colour is being changed.
    VSStyle::StyleList list;
    for (VSStyle *style : styles)
        list.append(platform::Ref<VSStyle>(style));
    VSStyle::changeColorValueAttributeMap(list, color, nullptr);
    ext::setActionName2(_dataSourceUndoManager(), QCoreApplication::translate("CVOutlineView", "Change Foreground Color"));
}
