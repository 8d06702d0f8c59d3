// Delete and forward delete at the edges of a cell (move on, merge rows or
// delete an empty row), clearing cells edited without a field editor, deleting
// the rows a command acts on, and the undoable selection toggles that put
// rows, columns or a caret back on undo and redo.
#include "Interface/Outline/CVOutlineView.h"

#include "Editing/CVCheckboxCell.h"
#include "Editing/CVEnumerationCell.h"
#include "Editing/CVKeyboardPreferences.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/TextView/TextView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

using platform::Range;
using platform::Ref;

namespace {

// Keeps the arguments of an undo action alive as the action needs them.
QList<Ref<platform::RefCounted>> retained(const QList<platform::RefCounted *> &items)
{
    // Each item gets its own reference, in the order of the input, so plain() later gives back the
    // same list.
    QList<Ref<platform::RefCounted>> held;
    held.reserve(items.size());
    for (platform::RefCounted *item : items)
        held.append(Ref<platform::RefCounted>(item));
    return held;
}

// The plain pointers own nothing, so the result is good only as long as something else, usually
// the list passed in, keeps its references.
QList<platform::RefCounted *> plain(const QList<Ref<platform::RefCounted>> &held)
{
    QList<platform::RefCounted *> items;
    items.reserve(held.size());
    for (const auto &item : held)
        items.append(item.get());
    return items;
}

} // namespace

// ---- From a field editor

bool CVOutlineView::_deleteBackwardInTextView(platform::TextView *textView)
{
    // The current key event chooses between two behaviours. Without the split, the key acts only
    // on an empty cell or a caret at the start; with it, the row may be merged into an earlier
    // one. False is returned where this method leaves the key alone.
    const bool splits = CVKeyboardPreferences::splitWhenCreatingItemWithEvent(_currentKeyEvent());
    const Range selection = textView->selectedRange();
    if (!splits) {
        // Tested before the caret, because an empty text also has the selection (0, 0); the other
        // way round, an empty row would only be left and never deleted.
        if (textView->string().isEmpty()) {
            _deleteBackwardInEmptyCell(nullptr);
            return true;
        }
        if (selection == Range(0, 0)) {
            _sendCommand(QStringLiteral("moveLeft:"));
            return true;
        }
        return false;
    }
    if (selection != Range(0, 0))
        return false;
    // Local references, so that row and column stay valid for the calls after endEditing(),
    // whatever that does to the members.
    Ref<CVOutlineRow> row = m_editingRow;
    Ref<CVTableColumn> column = m_editingColumn;
    if (!row || !column || !m_dataSource)
        return false;
    Ref<platform::RefCounted> item(row->item());
    Item *previous = m_dataSource->outlineViewMergeableItemBeforeItemFromColumn(this, item.get(), column->identifier());
    if (!previous) {
        _sendCommand(QStringLiteral("moveLeft:"));
        return true;
    }
    Ref<platform::RefCounted> heldPrevious(previous);
    // Read before the merge, while the earlier item still has its own text. Its length is where
    // the caret goes afterwards: with "Milk" in the earlier row, at 4.
    const CVObjectValue value =
        m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, column->identifier(), previous, false);
    const qsizetype caret = value.isNone() ? 0 : value.stringValue().size();
    // Registered ahead of the merge. Undo runs its actions last to first, so this one comes after
    // whatever the merge registers for itself, when the item is there again to be selected.
    if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this)) {
        // The undo manager may keep the action longer than the view lives; the guarded pointer
        // then turns null and the action does nothing.
        QPointer<CVOutlineView> view(this);
        Ref<platform::RefCounted> identifier(column->identifier());
        undo->registerUndo(_undoTargetObject(), [view, item, identifier] {
            if (view)
                view->_toggleSelectionInItemColumnIdentifierRange(item.get(), identifier.get(), Range(0, 0));
        });
    }
    endEditing();
    Item *survivor = m_dataSource->outlineViewMergeItemWithPreviousItemInColumn(this, item.get(), previous,
                                                                               column->identifier());
    // The merge says which item is left. Its path is looked up only now, since positions may have
    // shifted; without a survivor no cell is opened, but the key still counts as handled.
    if (survivor) {
        const ItemPath path = m_dataSource->outlineViewPathToItem(this, survivor);
        if (path)
            editItemAtPathColumn(*path, column->identifier());
        // Opening the cell may not have produced a field editor, so the caret is set only when
        // there is one.
        if (m_currentFieldEditor && m_flags.isEditing)
            m_currentFieldEditor->setSelectedRange(Range(caret, 0));
    }
    return true;
}

// Mirrors the backward case with the caret at the end of the text. The edited row is the one that
// stays, so editing resumes at its own path instead of at that of a neighbour.
bool CVOutlineView::_deleteForwardInTextView(platform::TextView *textView)
{
    const bool splits = CVKeyboardPreferences::splitWhenCreatingItemWithEvent(_currentKeyEvent());
    const Range selection = textView->selectedRange();
    const qsizetype length = textView->string().size();
    if (!splits) {
        if (length == 0) {
            _deleteForwardInEmptyCell(nullptr);
            return true;
        }
        if (selection.length == 0 && selection.location == length) {
            _sendCommand(QStringLiteral("moveRight:"));
            return true;
        }
        return false;
    }
    // Testing the location is enough: a selection that starts at the end of the text has no room
    // for any length, so this is a bare caret.
    if (selection.location != length)
        return false;
    Ref<CVOutlineRow> row = m_editingRow;
    Ref<CVTableColumn> column = m_editingColumn;
    if (!row || !column || !m_dataSource)
        return false;
    // Path and item are taken before the merge. The following row is merged into this one, so the
    // saved path still leads to the right place afterwards.
    const std::optional<ItemList> path = row->itemPath();
    Ref<platform::RefCounted> item(row->item());
    Item *next = m_dataSource->outlineViewMergeableItemAfterItemFromColumn(this, item.get(), column->identifier());
    if (!next) {
        _sendCommand(QStringLiteral("moveRight:"));
        return true;
    }
    Ref<platform::RefCounted> heldNext(next);
    // Keeps the items along the path alive over endEditing() and the merge, as the path itself
    // holds only plain pointers.
    const QList<Ref<platform::RefCounted>> heldPath = path ? retained(*path) : QList<Ref<platform::RefCounted>>();
    endEditing();
    m_dataSource->outlineViewMergeItemWithNextItemInColumn(this, item.get(), next, column->identifier());
    if (path) {
        editItemAtPathColumn(plain(heldPath), column->identifier());
        // The length was measured before the merge, so a row that read "Buy" gets its caret at 3,
        // right after its old text.
        if (m_currentFieldEditor && m_flags.isEditing)
            m_currentFieldEditor->setSelectedRange(Range(length, 0));
    }
    return true;
}

// ---- Empty cells and cells without a field editor

namespace {
// Backward pairs the first editable column with the item before, Forward the last editable column
// with the item after.
enum class Edge { Backward, Forward };
}

// Passes through two gates before it deletes: the cell must be the outermost editable one on that
// side, and the item must count as empty apart from this column. Failing either, the key just
// moves on. Otherwise the row goes and editing continues in the row that is selected next.
static void deleteInEmptyCell(CVOutlineView *view, Edge edge)
{
    CVOutlineRow *editing = view->editingRow();
    CVTableColumn *column = view->editingColumn();
    CVOutlineViewDatasourceProtocol *source = view->dataSource();
    const QString move = edge == Edge::Backward ? QStringLiteral("moveLeft:") : QStringLiteral("moveRight:");
    if (!editing || !column || !source)
        return;
    // With editable columns A, B and C, deleting backward in B or C moves left; only in A can it
    // remove the row. Deleting forward can do so only in C.
    const CVTableColumn *edgeColumn =
        edge == Edge::Backward ? view->firstEditableColumnInRow(editing) : view->lastEditableColumnInRow(editing);
    if (column != edgeColumn) {
        view->_sendCommand(move);
        return;
    }
    // Row and item are used again after editing has ended, and the undo action keeps the item
    // beyond its deletion.
    Ref<CVOutlineRow> row(editing);
    Ref<platform::RefCounted> item(row->item());
    if (!source->itemIsEmptyEnoughToDeleteExceptColumnIndex(item.get(), view->indexOfTableColumn(column))) {
        view->_sendCommand(move);
        return;
    }
    // Registered before the ungrouping and the deletion, so that on undo the caret is put back
    // last, once the item has returned.
    if (platform::UndoManager *undo = source->undoManagerForOutlineView(view)) {
        QPointer<CVOutlineView> guard(view);
        Ref<platform::RefCounted> identifier(column->identifier());
        undo->registerUndo(view->_undoTargetObject(), [guard, item, identifier] {
            if (guard)
                guard->_toggleSelectionInItemColumnIdentifierRange(item.get(), identifier.get(), Range(0, 0));
        });
    }
    // Ungrouping has to come before the deletion, while the item is still there to be ungrouped.
    if (row->isExpandable())
        source->outlineViewUngroupItems(view, {item.get()});
    view->endEditing();
    // The neighbour is worked out as an argument, and so before the deletion starts, while the
    // selection still marks the rows that are about to go.
    view->_deleteActionItemsSelectingItem(edge == Edge::Backward ? view->_closestItemBeforeActionItems()
                                                                 : view->_closestItemAfterActionItems());
    // Nothing is selected when no other row was left to take over, and then no cell is opened.
    CVOutlineRow *selected = view->selectedRow();
    if (!selected)
        return;
    // The caret lands as if it had crossed the row border: at the end of the last editable cell
    // going backward, at the start of the first one going forward.
    if (edge == Edge::Backward) {
        view->editRowColumnWithEvent(selected, view->lastEditableColumnInRow(selected), nullptr);
        if (platform::TextView *editor = view->fieldEditor())
            editor->setSelectedRange(Range(editor->string().size(), 0));
    } else {
        view->editRowColumnWithEvent(selected, view->firstEditableColumnInRow(selected), nullptr);
        if (platform::TextView *editor = view->fieldEditor())
            editor->setSelectedRange(Range(0, 0));
    }
}

// The sender is ignored, which is why the text view path can pass nullptr.
void CVOutlineView::_deleteBackwardInEmptyCell(QObject *)
{
    deleteInEmptyCell(this, Edge::Backward);
}

void CVOutlineView::_deleteForwardInEmptyCell(QObject *)
{
    deleteInEmptyCell(this, Edge::Forward);
}

// Resets the value of a checkbox or enumeration cell through the data source; other kinds of cell
// are left as they are.
void CVOutlineView::_deleteInNonLiveEditingCell(QObject *)
{
    CVTableColumn *column = m_editingColumn.get();
    if (!column || indexOfTableColumn(column) < 0 || !m_editingRow || !m_dataSource)
        return;
    // An outline cell wraps the cell that shows the value, so it is unwrapped first; otherwise the
    // casts below would miss a checkbox or enumeration in the outline column.
    CVOutlineViewCellProtocol *cell = cellAtRowColumn(m_editingRow.get(), column);
    if (auto *topic = dynamic_cast<CVOutlineCell *>(cell))
        cell = topic->titleCell();
    Item *item = m_editingRow->item();
    if (auto *checkbox = dynamic_cast<CVCheckboxCell *>(cell)) {
        // States 1 and 2 go back to 0. A box already at 0 is not written again, so the data source
        // sees no needless change.
        const int state = m_dataSource->outlineViewStateForItemColumn(this, item, column->identifier());
        if (state == 1 || state == 2)
            m_dataSource->outlineViewSetStateForItemsColumn(this, 0, {item}, column->identifier());
        return;
    }
    if (dynamic_cast<CVEnumerationCell *>(cell)) {
        // The value is written only when there is one to clear, so an empty cell causes no change
        // either.
        const CVObjectValue value =
            m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, column->identifier(), item, false);
        if (!value.isNone())
            m_dataSource->outlineViewSetObjectValueForColumnByItem(this, CVObjectValue(), column->identifier(), item);
    }
}

// One key press does both steps: in the first editable column of an otherwise empty row it clears
// a checked box and then removes the row.
void CVOutlineView::_deleteBackwardInNonLiveEditingCell(QObject *sender)
{
    _deleteInNonLiveEditingCell(sender);
    _deleteBackwardInEmptyCell(sender);
}

void CVOutlineView::_deleteForwardInNonLiveEditingCell(QObject *sender)
{
    _deleteInNonLiveEditingCell(sender);
    _deleteForwardInEmptyCell(sender);
}

// ---- Deleting the action rows

void CVOutlineView::_deleteActionItemsSelectingItem(Item *item)
{
    if (!m_dataSource)
        return;
    // Read before the selection changes below, because the action rows can depend on the
    // selection. The held copies keep the items alive for the undo action.
    const ItemList actions = actionItems();
    const QList<Ref<platform::RefCounted>> held = retained(actions);
    Ref<platform::RefCounted> heldItem(item);
    platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this);
    // The replacement is selected before the deletion, and the undo action brings the old rows'
    // selection back once they have been restored. With a null item, neither the selection nor its
    // undo is touched here.
    if (item) {
        setSelectedItem(item);
        if (undo) {
            QPointer<CVOutlineView> view(this);
            undo->registerUndo(_undoTargetObject(), [view, held] {
                if (view)
                    view->_toggleSelectedItems(plain(held));
            });
        }
    }
    m_dataSource->outlineViewDeleteItems(this, actions);
    scheduleLayout();
    if (CVOutlineRow *selected = selectedRow())
        scrollRowToVisible(selected);
    // Set after the deletion, so it replaces any action name given while the items were being
    // deleted.
    if (undo)
        undo->setActionName(QCoreApplication::translate("CVOutlineView", "Delete"));
    // Queued changes are delivered before the layout that follows, so that it works from the
    // outline as it stands after the deletion.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    // Lay out now: only the rows the deletion changed measure again.
    scheduleLayout();
    layoutCellsIfNecessary();
    setNeedsDisplay();
}

// A right-clicked row takes precedence over the selection as the starting point. With neither, or
// with no unselected row on either side, the result is null.
CVOutlineView::Item *CVOutlineView::_closestItemBeforeActionItems()
{
    CVOutlineRow *from = m_rightClickedRow ? m_rightClickedRow.get() : firstSelectedRow();
    CVOutlineRow *row = from ? _previousVisibleUnselectedRowFallbackToFirstVisibleUnselectedRow(from) : nullptr;
    return row ? row->item() : nullptr;
}

// Starts from the last selected row instead of the first, so the search leaves the selected block
// at its lower end.
CVOutlineView::Item *CVOutlineView::_closestItemAfterActionItems()
{
    CVOutlineRow *from = m_rightClickedRow ? m_rightClickedRow.get() : lastSelectedRow();
    CVOutlineRow *row = from ? _nextVisibleUnselectedRowFallbackToLastVisibleUnselectedRow(from) : nullptr;
    return row ? row->item() : nullptr;
}

CVOutlineRow *CVOutlineView::_previousVisibleUnselectedRow(CVOutlineRow *row)
{
    for (CVOutlineRow *r = row ? row->previousVisibleRow() : nullptr; r; r = r->previousVisibleRow())
        if (!isRowSelected(r))
            return r;
    return nullptr;
}

// Besides selected rows, this skips rows inside a selected one, since they would go along with
// their ancestor. With A selected and its child A1 visible above B, the search from A passes A1
// and returns B.
CVOutlineRow *CVOutlineView::_nextVisibleUnselectedRow(CVOutlineRow *row)
{
    for (CVOutlineRow *r = row ? row->nextVisibleRow() : nullptr; r; r = r->nextVisibleRow()) {
        if (isRowSelected(r))
            continue;
        bool underSelected = false;
        // Stops short of the root row, whose selection is not considered.
        for (CVOutlineRow *up = r->parent(); up && !up->isRootRow(); up = up->parent())
            if (isRowSelected(up)) {
                underSelected = true;
                break;
            }
        if (!underSelected)
            return r;
    }
    return nullptr;
}

// The fallback is the nearest unselected row below the given one, not the top of the outline: with
// rows 1 and 2 of four selected, the search from 1 finds nothing above and returns 3.
CVOutlineRow *CVOutlineView::_previousVisibleUnselectedRowFallbackToFirstVisibleUnselectedRow(CVOutlineRow *row)
{
    CVOutlineRow *found = _previousVisibleUnselectedRow(row);
    return found ? found : _nextVisibleUnselectedRow(row);
}

// The same with the directions exchanged: when the selection reaches the last row, the nearest
// unselected row above is returned.
CVOutlineRow *CVOutlineView::_nextVisibleUnselectedRowFallbackToLastVisibleUnselectedRow(CVOutlineRow *row)
{
    CVOutlineRow *found = _nextVisibleUnselectedRow(row);
    return found ? found : _previousVisibleUnselectedRow(row);
}

void CVOutlineView::_deleteColumns(const ItemList &identifiers)
{
    if (!m_dataSource)
        return;
    // Registered before the columns go, so that undo selects them after they have come back.
    if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this)) {
        QPointer<CVOutlineView> view(this);
        const QList<Ref<platform::RefCounted>> held = retained(identifiers);
        undo->registerUndo(_undoTargetObject(), [view, held] {
            if (view)
                view->_toggleSelectedColumnIdentifiers(plain(held));
        });
    }
    // Removal runs from the last identifier to the first, so an undo that replays the removals
    // backwards restores the first one first.
    for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it)
        m_dataSource->outlineViewRemoveColumn(this, *it);
}

// ---- Selections put back by undo and redo

void CVOutlineView::_toggleSelectedItems(const ItemList &items)
{
    // Each call registers its own reverse with the selection of the moment. If {A} is selected and
    // undo asks for {B, C}, then {A} is stored for redo, and redo in turn stores {B, C}.
    if (m_dataSource) {
        if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this)) {
            QPointer<CVOutlineView> view(this);
            const QList<Ref<platform::RefCounted>> held = retained(selectedItems());
            undo->registerUndo(_undoTargetObject(), [view, held] {
                if (view)
                    view->_toggleSelectedItems(plain(held));
            });
        }
    }
    // The items are exposed first, so that their rows can be reached for the selection and the
    // scrolling.
    exposeItems(items);
    setSelectedItems(items);
    scheduleLayout();
    if (CVOutlineRow *selected = selectedRow())
        scrollRowToVisible(selected);
}

void CVOutlineView::_toggleSelectedColumnIdentifiers(const ItemList &identifiers)
{
    if (m_dataSource) {
        if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this)) {
            QPointer<CVOutlineView> view(this);
            // Identifiers are saved rather than columns, because a column that was removed and
            // restored may be a different object; it is looked up again when the action runs.
            ItemList current;
            for (const auto &column : m_selectedColumns)
                current.append(column->identifier());
            const QList<Ref<platform::RefCounted>> held = retained(current);
            undo->registerUndo(_undoTargetObject(), [view, held] {
                if (view)
                    view->_toggleSelectedColumnIdentifiers(plain(held));
            });
        }
    }
    // Cleared first, because each column below is added to the selection. Identifiers that no
    // longer match a column are skipped.
    deselectAll();
    for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it)
        if (CVTableColumn *column = tableColumnWithIdentifier(*it))
            selectColumnExtendSelection(column, true);
    if (CVTableColumn *column = selectedColumn())
        scrollColumnToVisible(column);
}

// Selects the item and, given a column, opens that cell with the range as its text selection. A
// null column means the row selection alone.
void CVOutlineView::_toggleSelectionInItemColumnIdentifierRange(Item *item, Item *columnIdentifier, Range range)
{
    if (!m_dataSource || !item)
        return;
    Ref<platform::RefCounted> heldItem(item);
    if (platform::UndoManager *undo = m_dataSource->undoManagerForOutlineView(this)) {
        QPointer<CVOutlineView> view(this);
        Ref<platform::RefCounted> current(selectedItem());
        // Null when no cell is being edited, so the reverse action then selects the row without
        // opening a cell. The NotFound range likewise stands for the absence of a field editor.
        Ref<platform::RefCounted> identifier(m_flags.isEditing && m_editingColumn ? m_editingColumn->identifier() : nullptr);
        const Range selection = m_currentFieldEditor ? m_currentFieldEditor->selectedRange() : Range(Range::NotFound, 0);
        undo->registerUndo(_undoTargetObject(), [view, current, identifier, selection] {
            if (view)
                view->_toggleSelectionInItemColumnIdentifierRange(current.get(), identifier.get(), selection);
        });
    }
    exposeItems({item});
    setSelectedItem(item);
    // Without a column no cell is opened below, so the row is brought into view here.
    if (!columnIdentifier)
        scrollSelectedRowsToVisible();
    const ItemPath path = m_dataSource->outlineViewPathToItem(this, item);
    CVTableColumn *column = columnIdentifier ? tableColumnWithIdentifier(columnIdentifier) : nullptr;
    // The note column is held in its own member and tried separately when the lookup among the
    // table columns finds nothing. Identifiers are compared by pointer.
    if (!column && columnIdentifier && m_noteTextColumn && m_noteTextColumn->identifier() == columnIdentifier)
        column = m_noteTextColumn.get();
    if (path && column)
        _editCellForItemAtPathColumnRangeWithEvent(*path, column, range, nullptr);
}

// ---- Per-row tests of the command gate

bool CVOutlineView::_validateSelectionWithSelector(const QString &selector)
{
    // One matching row is enough: with three rows selected and only the middle one expanded,
    // "isExpanded" gives true. An empty selection or an unknown selector gives false, and
    // "hasChildren" is answered by the same test as "isExpandable".
    const std::vector<CVOutlineRow *> rows = sortedSelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CVOutlineRow *row = *it;
        bool answer = false;
        if (selector == QLatin1String("isIndentable"))
            answer = row->isIndentable();
        else if (selector == QLatin1String("canMoveUp"))
            answer = row->canMoveUp();
        else if (selector == QLatin1String("canMoveDown"))
            answer = row->canMoveDown();
        else if (selector == QLatin1String("isOutdentable"))
            answer = row->isOutdentable();
        else if (selector == QLatin1String("isLeaf"))
            answer = row->isLeaf();
        else if (selector == QLatin1String("isExpandable"))
            answer = row->isExpandable();
        else if (selector == QLatin1String("isExpanded"))
            answer = row->isExpanded();
        else if (selector == QLatin1String("isNotAlreadyExpanded"))
            answer = row->isNotAlreadyExpanded();
        else if (selector == QLatin1String("hasChildren"))
            answer = row->isExpandable();
        if (answer)
            return true;
    }
    return false;
}
