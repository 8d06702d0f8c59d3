/*
 * Keeps what is selected in an outline view: rows (stored by item), columns, or styles at a depth
 * of an item. Selecting one kind clears the other two. The underscore helpers change the stored
 * sets, and their callers announce the result once through _selectionDidChange(), which informs
 * the data source, the font panel, the ruler and the listeners. selectionDirtied() only marks the
 * row selection as stale and schedules _cleanSelection(), which drops items no longer shown; row
 * queries that find the mark clean at once instead of waiting.
 */
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/Foundation/LongOperation.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Varn/Style/VSStyle.h"

#include <QSet>
#include <algorithm>

const QString CVOutlineViewSelectionDidChangeNotification = QStringLiteral("CVOutlineViewSelectionDidChangeNotification");

namespace {

// Child indices from the top: ordering these keys is the outline's pre-order.
std::vector<int> orderKey(const CVOutlineRow *row)
{
    // The root row adds no index, so its key is empty. A row of index 2 below a top row of index 0
    // gives {0, 2}, which sorts after its parent {0} and before the next top row {1}.
    std::vector<int> key;
    for (; row && row->parent(); row = row->parent())
        key.push_back(row->indexInParent());
    std::reverse(key.begin(), key.end());
    return key;
}

} // namespace

// ---- Queries

bool CVOutlineView::isItemSelected(Item *item) const
{
    // A stale selection is cleaned before it is read. Even this const query can therefore drop
    // items and announce a change, so iterators into the selection must not be held across it.
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    return item && m_selectedItems.contains(item);
}

bool CVOutlineView::isRowSelected(CVOutlineRow *row) const
{
    return row && isItemSelected(row->item());
}

// Returned by value, so the caller's list stays as it was when the selection changes during a
// walk. Being const, it is walked by a range-for without detaching the shared data.
const CVOutlineView::ItemList CVOutlineView::selectedItems() const
{
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    return _selectedItemsInMemoryOrder();
}

// Walks over a large selection go by the items' addresses, not the hash's
// order: rows read from a file lie in memory in outline order, and a million
// rows visited in hash order cost a cache and TLB miss each (Select All took
// 30 times its time at 100,000 rows).
const CVOutlineView::ItemList &CVOutlineView::_selectedItemsInMemoryOrder() const
{
    // The sorted list is built once and reused while it is set, so it has to be dropped when
    // m_selectedItems changes. Each change of that hash is followed by _selectedItemsChanged() for
    // this reason.
    if (!m_selectedItemsInOrder) {
        ItemList items;
        items.reserve(m_selectedItems.size());
        for (auto it = m_selectedItems.keyBegin(); it != m_selectedItems.keyEnd(); ++it)
            items.append(const_cast<Item *>(*it));
        // std::less gives a total order over pointers to unrelated objects, which the plain <
        // operator does not promise.
        std::sort(items.begin(), items.end(), std::less<Item *>());
        m_selectedItemsInOrder = std::move(items);
    }
    return *m_selectedItemsInOrder;
}

int CVOutlineView::selectedRowCount() const
{
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    return int(m_selectedItems.size());
}

CVOutlineView::Item *CVOutlineView::singleSelectedOpaqueItem() const
{
    // selectedRowCount() runs first and cleans a stale selection, so the one entry read afterwards
    // is an item that survived the clean-up.
    return selectedRowCount() == 1 ? m_selectedItems.cbegin().value().get() : nullptr;
}

CVItem *CVOutlineView::singleSelectedItem() const
{
    // Null when nothing or more than one row is selected, and also when the single item is not a
    // CVItem.
    return dynamic_cast<CVItem *>(singleSelectedOpaqueItem());
}

namespace {

// A selection of a good part of the shown rows (Select All) is read off the
// rows in display order: finding each row by its item's path costs more.
bool coversManyRows(const CVOutlineRow *root, qsizetype selected)
{
    // A quarter of the shown rows is enough: with 100 rows shown, 25 selected items pass and 24 do
    // not. The product is taken in 64 bits so that a large selection cannot overflow it.
    return root && root->childMap() && selected > 0 && qint64(selected) * 4 >= root->childMap()->totalCount();
}

bool readsSelectionOffShownRows(CVOutlineView *view, qsizetype selected)
{
    if (!coversManyRows(view->rootRow(), selected))
        return false;
    // Rows follow the outline once its queued changes have reached them: until
    // then the row of a deleted item would be answered (and freed under the caller).
    if (CVOutlineViewDatasourceProtocol *source = view->dataSource())
        source->outlineViewFlushQueuedNotifications(view);
    // Asked a second time because the flush may have changed the rows, and with them the child map
    // and its total.
    return coversManyRows(view->rootRow(), selected);
}

} // namespace

std::vector<CVOutlineRow *> CVOutlineView::sortedSelectedRows() const
{
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    auto *self = const_cast<CVOutlineView *>(this);
    // Reads the rows top down and stops once as many are found as items are selected. If the walk
    // ends with fewer, some selected item has no shown row, and the slower search below takes
    // over.
    if (readsSelectionOffShownRows(self, m_selectedItems.size())) {
        std::vector<CVOutlineRow *> rows;
        rows.reserve(size_t(m_selectedItems.size()));
        for (CVOutlineRow *row = firstRow(); row && rows.size() < size_t(m_selectedItems.size()); row = row->nextVisibleRow())
            if (m_selectedItems.contains(row->item()))
                rows.push_back(row);
        if (rows.size() == size_t(m_selectedItems.size()))
            return rows;
    }
    // Each selected row is found by its item and placed by its child indices, so
    // the cost follows the selection, not the number of loaded rows.
    std::vector<std::pair<std::vector<int>, CVOutlineRow *>> keyed;
    // Passing false means no row is created for the search. A selected item without a loaded row
    // is left out, so the result can be shorter than the selection.
    for (const auto &item : m_selectedItems)
        if (CVOutlineRow *row = self->rowForItemCreateIfNecessary(item.get(), false); row && !row->isRootRow())
            keyed.emplace_back(orderKey(row), row);
    // Vectors compare element by element and a prefix sorts first, so a parent comes before its
    // descendants. The keys are built once per row rather than in each comparison.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CVOutlineRow *> rows;
    rows.reserve(keyed.size());
    for (auto &entry : keyed)
        rows.push_back(entry.second);
    return rows;
}

CVOutlineView::ItemList CVOutlineView::sortedSelectedItems() const
{
    ItemList items;
    for (CVOutlineRow *row : sortedSelectedRows())
        items.append(row->item());
    return items;
}

namespace {

int rowDepth(const CVOutlineRow *row)
{
    int depth = 0;
    for (; row && row->parent(); row = row->parent())
        ++depth;
    return depth;
}

// Whether a comes before b in outline order, without building either path.
bool rowPrecedes(const CVOutlineRow *a, const CVOutlineRow *b)
{
    // Lifts the deeper row until both stand at one depth. With a at depth 3 and b at depth 1, x
    // climbs two parents; if it then meets b, b is an ancestor of a and 3 < 1 answers false. The
    // same row passed twice also answers false.
    int da = rowDepth(a), db = rowDepth(b);
    const CVOutlineRow *x = a, *y = b;
    for (; da > db; --da)
        x = x->parent();
    for (; db > da; --db)
        y = y->parent();
    if (x == y)
        return rowDepth(a) < rowDepth(b); // an ancestor comes first
    // Both climb in step until they are siblings; their places below the common parent then decide
    // for the whole branches they stand for.
    while (x->parent() != y->parent()) {
        x = x->parent();
        y = y->parent();
    }
    return x->indexInParent() < y->indexInParent();
}

} // namespace

// One pass over the selection: menus ask for these at every validation.
CVOutlineRow *CVOutlineView::firstSelectedRow() const
{
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    auto *self = const_cast<CVOutlineView *>(this);
    // The first hit in display order is the answer. When no shown row is selected, the loop runs
    // out and the search by item below decides.
    if (readsSelectionOffShownRows(self, m_selectedItems.size()))
        for (CVOutlineRow *row = firstRow(); row; row = row->nextVisibleRow())
            if (m_selectedItems.contains(row->item()))
                return row;
    CVOutlineRow *first = nullptr;
    for (const auto &item : m_selectedItems)
        if (CVOutlineRow *row = self->rowForItemCreateIfNecessary(item.get(), false); row && !row->isRootRow())
            if (!first || rowPrecedes(row, first))
                first = row;
    return first;
}

CVOutlineRow *CVOutlineView::lastSelectedRow() const
{
    if (m_flags.selectionDirty)
        const_cast<CVOutlineView *>(this)->_cleanSelection();
    auto *self = const_cast<CVOutlineView *>(this);
    // Mirrors firstSelectedRow() from the bottom up. Walking backwards can arrive at the root row,
    // which is never an answer, so the loop ends there.
    if (readsSelectionOffShownRows(self, m_selectedItems.size()))
        for (CVOutlineRow *row = lastVisibleRow(); row && !row->isRootRow(); row = row->previousVisibleRow())
            if (m_selectedItems.contains(row->item()))
                return row;
    CVOutlineRow *last = nullptr;
    for (const auto &item : m_selectedItems)
        if (CVOutlineRow *row = self->rowForItemCreateIfNecessary(item.get(), false); row && !row->isRootRow())
            if (!last || rowPrecedes(last, row))
                last = row;
    return last;
}

CVOutlineView::Item *CVOutlineView::selectedItem() const
{
    CVOutlineRow *row = selectedRow();
    return row ? row->item() : nullptr;
}

CVTableColumn *CVOutlineView::selectedColumn() const
{
    // The column added last counts as the selected one. selectColumns() depends on this when it
    // stores its list in reverse.
    return m_selectedColumns.empty() ? nullptr : m_selectedColumns.back().get();
}

CVTableColumn *CVOutlineView::firstSelectedColumn() const
{
    for (auto &column : m_tableColumns)
        if (isColumnSelected(column.get()))
            return column.get();
    return nullptr;
}

CVTableColumn *CVOutlineView::lastSelectedColumn() const
{
    for (auto it = m_tableColumns.rbegin(); it != m_tableColumns.rend(); ++it)
        if (isColumnSelected(it->get()))
            return it->get();
    return nullptr;
}

bool CVOutlineView::isColumnSelected(CVTableColumn *column) const
{
    return std::any_of(m_selectedColumns.begin(), m_selectedColumns.end(),
                       [&](const auto &selected) { return selected.get() == column; });
}

bool CVOutlineView::isStyleSelectedForOpaqueItemDepth(Item *item, int depth) const
{
    // Style selections are stored with a null column, so the key looked up must be built the same
    // way.
    return m_itemStyleSelections.contains(CVSelection(item, nullptr, depth));
}

bool CVOutlineView::isStyleSelectedForItemDepth(CVItem *item, int depth) const
{
    return isStyleSelectedForOpaqueItemDepth(item, depth);
}

bool CVOutlineView::hasEffectiveStyleSelection() const
{
    return selectedRowCount() > 0 || !m_selectedColumns.empty() || !m_itemStyleSelections.empty();
}

VSStyle *CVOutlineView::styleForSelection(const CVSelection &selection) const
{
    if (!m_dataSource)
        return nullptr;
    auto *self = const_cast<CVOutlineView *>(this);
    if (selection.column())
        return m_dataSource->outlineViewStyleForColumn(self, selection.column());
    // A negative depth is raised to 0 before the conversion; as an unsigned number, -1 would
    // become a huge depth.
    return m_dataSource->outlineViewStyleForItemDepth(self, selection.item(), unsigned(std::max(selection.depth(), 0)));
}

VSStyle *CVOutlineView::styleForReadingSelection(const CVSelection &selection) const
{
    // Columns have no separate reading style here, and a view without a data source has no style
    // at all; styleForSelection() answers both cases.
    if (!m_dataSource || selection.column())
        return styleForSelection(selection);
    return m_dataSource->outlineViewStyleForReadingItemDepth(const_cast<CVOutlineView *>(this), selection.item(),
                                                             unsigned(std::max(selection.depth(), 0)));
}

std::vector<VSStyle *> CVOutlineView::selectedStyles() const
{
    std::vector<VSStyle *> styles;
    // The styles come in the order of the stored set, not of the outline. sortedSelectedStyles()
    // is the one that follows the rows.
    for (const CVSelection &selection : m_itemStyleSelections)
        if (VSStyle *style = styleForSelection(selection))
            styles.push_back(style);
    return styles;
}

std::vector<VSStyle *> CVOutlineView::sortedSelectedStyles() const
{
    std::vector<VSStyle *> styles;
    if (m_itemStyleSelections.empty() || !m_rootRow || !m_dataSource)
        return styles;
    auto *self = const_cast<CVOutlineView *>(this);
    // Walks the shown rows and asks for each depth whether it is selected, which yields outline
    // order and, within a row, rising depth. A selected style whose item has no shown row is left
    // out.
    for (CVOutlineRow *row = m_rootRow->nextVisibleRow(); row; row = row->nextVisibleRow()) {
        const int depths = int(m_dataSource->outlineViewStyleDepthForItem(self, row->item()));
        for (int depth = 0; depth < depths; ++depth)
            if (isStyleSelectedForOpaqueItemDepth(row->item(), depth))
                if (VSStyle *style = m_dataSource->outlineViewStyleForItemDepth(self, row->item(), unsigned(depth)))
                    styles.push_back(style);
    }
    return styles;
}

CVSelection CVOutlineView::firstEffectiveSelection() const
{
    // A selected column wins, then the topmost shown row with a selected style, then the first
    // selected row. If styles are selected but none belongs to a shown row, the answer is an empty
    // selection.
    if (CVTableColumn *column = firstSelectedColumn())
        return CVSelection(nullptr, column->identifier(), 0);
    if (!m_itemStyleSelections.empty()) {
        if (!m_rootRow || !m_dataSource)
            return {};
        auto *self = const_cast<CVOutlineView *>(this);
        for (CVOutlineRow *row = m_rootRow->nextVisibleRow(); row; row = row->nextVisibleRow()) {
            if (isRowSelected(row))
                return CVSelection(row->item(), 0);
            const int depths = int(m_dataSource->outlineViewStyleDepthForItem(self, row->item()));
            for (int depth = 0; depth < depths; ++depth)
                if (isStyleSelectedForOpaqueItemDepth(row->item(), depth))
                    return CVSelection(row->item(), depth);
        }
        return {};
    }
    CVOutlineRow *row = firstSelectedRow();
    return row ? CVSelection(row->item(), 0) : CVSelection();
}

std::vector<VSStyle *> CVOutlineView::effectiveSelectedStyles() const
{
    std::vector<VSStyle *> styles;
    // Every selected row has a style of its own: searching the list for each
    // made selecting all rows quadratic.
    QSet<const VSStyle *> seen;
    // Keeps the first appearance of each style and skips nulls. The order is style selections,
    // then row items, then columns from left to right, so the front of the list comes from the
    // first of these that has a style.
    auto add = [&](VSStyle *style) {
        if (!style || seen.contains(style))
            return;
        seen.insert(style);
        styles.push_back(style);
    };
    for (const CVSelection &selection : m_itemStyleSelections)
        add(styleForSelection(selection));
    if (m_dataSource) {
        auto *self = const_cast<CVOutlineView *>(this);
        for (Item *item : selectedItems())
            add(m_dataSource->outlineViewStyleForItemDepth(self, item, 0));
        for (auto &column : m_tableColumns)
            if (isColumnSelected(column.get()))
                add(m_dataSource->outlineViewStyleForColumn(self, column->identifier()));
    }
    return styles;
}

std::vector<VSStyle *> CVOutlineView::effectiveSelectedStylesForReading() const
{
    std::vector<VSStyle *> styles;
    QSet<const VSStyle *> seen;
    const VSStyle *last = nullptr; // neighbouring rows mostly read through one style
    auto add = [&](VSStyle *style) {
        // The comparison with the previous style comes before the hash lookup, so a run of rows
        // sharing one style costs a single lookup.
        if (!style || style == last || seen.contains(style))
            return;
        last = style;
        seen.insert(style);
        styles.push_back(style);
    };
    for (const CVSelection &selection : m_itemStyleSelections)
        add(styleForReadingSelection(selection));
    if (m_dataSource) {
        auto *self = const_cast<CVOutlineView *>(this);
        for (Item *item : selectedItems())
            add(m_dataSource->outlineViewStyleForReadingItemDepth(self, item, 0));
        for (auto &column : m_tableColumns)
            if (isColumnSelected(column.get()))
                add(m_dataSource->outlineViewStyleForColumn(self, column->identifier()));
    }
    return styles;
}

CVOutlineView::ItemList CVOutlineView::actionItems() const
{
    // A right-clicked row stands alone: the action applies to its item only, even when other rows
    // are selected.
    if (m_rightClickedRow)
        return ItemList{m_rightClickedRow->item()};
    return selectedItems();
}

bool CVOutlineView::hasActionItem() const
{
    return m_rightClickedRow || selectedRowCount() > 0;
}

// ---- Changes

void CVOutlineView::_setRightClickedRow(CVOutlineRow *row)
{
    // Has to be set after the selection change that goes with the click, since
    // _selectionDidChange() clears it again.
    m_rightClickedRow = platform::Ref<CVOutlineRow>(row);
}

void CVOutlineView::_selectRowExtendSelection(CVOutlineRow *row, bool extend)
{
    endEditing();
    _deselectAllColumns();
    _deselectAllStyles();
    // Under drawsGradientSelection a new row replaces the old ones even when extending. When rows
    // are kept, stale ones are cleaned out first, so the new item joins a current set.
    if (!extend || m_flags.drawsGradientSelection)
        _deselectAllRows();
    else if (m_flags.selectionDirty)
        _cleanSelection();
    // A row inside a collapsed parent cannot be shown as selected, so its nearest visible ancestor
    // is taken. If the climb reaches the root row, nothing is added.
    while (row && row->isHidden())
        row = row->parent();
    if (!row || row->isRootRow() || m_selectedItems.contains(row->item()))
        return;
    _deselectAllColumns();
    m_selectedItems.insert(row->item(), platform::Ref<Item>(row->item()));
    _selectedItemsChanged();
}

void CVOutlineView::selectRowExtendSelection(CVOutlineRow *row, bool extend)
{
    setNeedsDisplayInSelectionRect();
    _selectRowExtendSelection(row, extend);
    _selectionDidChange();
}

void CVOutlineView::selectRows(const std::vector<CVOutlineRow *> &rows)
{
    setNeedsDisplayInSelectionRect();
    if (rows.empty())
        _deselectAllRows();
    // The first row replaces the old selection and the later ones extend it. The change is
    // announced once, after the loop, not for each row.
    for (size_t i = 0; i < rows.size(); ++i)
        _selectRowExtendSelection(rows[i], i > 0);
    _selectionDidChange();
}

void CVOutlineView::selectRowWithModifiers(CVOutlineRow *row, Qt::KeyboardModifiers modifiers)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    setNeedsDisplayInSelectionRect();
    // Control is tested before Shift, so with both held the row is toggled. Shift needs a selected
    // row to start from; without one the click selects just this row.
    if (modifiers & Qt::ControlModifier) {
        if (isRowSelected(row))
            deselectRow(row);
        else
            selectRowExtendSelection(row, true);
    } else if ((modifiers & Qt::ShiftModifier) && selectedRowCount() > 0) {
        selectRangeFromRowToRow(selectedRow(), row);
    } else {
        selectRowExtendSelection(row, false);
    }
    setNeedsDisplayInSelectionRect();
}

void CVOutlineView::selectRangeFromRowToRow(CVOutlineRow *from, CVOutlineRow *to)
{
    setNeedsDisplayInSelectionRect();
    // A hidden anchor (its parent collapsed before the clean-up ran) is never met by
    // the walk, which would then select the rest of the outline: take its visible ancestor.
    while (from && from->isHidden())
        from = from->parent();
    if (from && from->isRootRow())
        from = nullptr;
    if (m_flags.drawsGradientSelection) {
        selectRowExtendSelection(to, false);
    } else if (from == to) {
        selectRowExtendSelection(to, true);
    } else if (to) {
        // Starts at the target and moves towards the anchor, stopping before it, so the anchor
        // itself is not added. With the anchor at y 20 and the target at y 80 the walk goes
        // upwards.
        const bool upwards = from && from->yPosition() < to->yPosition();
        for (CVOutlineRow *row = to; row && row != from; row = upwards ? row->previousVisibleRow() : row->nextVisibleRow()) {
            if (row->isRootRow())
                break;
            _selectRowExtendSelection(row, true);
        }
        _selectionDidChange();
    }
    setNeedsDisplayInSelectionRect();
}

void CVOutlineView::selectVisibleChildrenOfRow(CVOutlineRow *row)
{
    if (!row)
        return;
    setNeedsDisplayInSelectionRect();
    if (m_flags.drawsGradientSelection) {
        // In this mode each added row has to replace the one before, which the bulk path does not
        // do, so the rows go through _selectRowExtendSelection() one at a time.
        _selectVisibleChildrenOneByOne(row);
        return;
    }
    // Ended and cleaned once, not per row: with every row of a large outline
    // shown, each row's ending, and each parent's selection rectangle, added up
    // to seconds.
    endEditing();
    _deselectAllColumns();
    _deselectAllStyles();
    // Cleaned before anything is added: the bulk path inserts straight into the hash and does not
    // look at the mark again.
    if (m_flags.selectionDirty)
        _cleanSelection();
    // Room for every shown row at once: growing a million-row hash step by step rehashed it each time.
    if (row->isRootRow() && row->childMap())
        m_selectedItems.reserve(m_selectedItems.size() + qsizetype(row->childMap()->totalCount()));
    _addVisibleChildrenToSelection(row);
}

void CVOutlineView::_selectVisibleChildrenOneByOne(CVOutlineRow *row)
{
    for (auto &child : row->children()) {
        platform::longOperationProgress();
        _selectRowExtendSelection(child.get(), true);
        if (child->isExpanded())
            _selectVisibleChildrenOneByOne(child.get());
    }
}

void CVOutlineView::_addVisibleChildrenToSelection(CVOutlineRow *row)
{
    // Adds the children in outline order and goes down only into expanded ones. Editing, columns,
    // styles and stale items must already be dealt with, as selectVisibleChildrenOfRow() does,
    // because nothing here checks them.
    for (auto &child : row->children()) {
        platform::longOperationProgress();
        CVOutlineRow *shown = child.get();
        while (shown && shown->isHidden())
            shown = shown->parent();
        if (shown && !shown->isRootRow()) {
            // Several hidden children can lead to the same visible ancestor. The hash holds one
            // entry per item, so repeats do no harm.
            m_selectedItems.emplace(shown->item(), platform::Ref<Item>(shown->item()));
            _selectedItemsChanged();
        }
        if (child->isExpanded())
            _addVisibleChildrenToSelection(child.get());
    }
}

void CVOutlineView::_deselectRow(CVOutlineRow *row)
{
    // Only an item that really was selected counts as a change of the set; a null row or an
    // unselected item leaves it alone.
    if (row && m_selectedItems.remove(row->item()))
        _selectedItemsChanged();
    setNeedsDisplay();
}

void CVOutlineView::deselectRow(CVOutlineRow *row)
{
    setNeedsDisplayInSelectionRect();
    _deselectRow(row);
    _selectionDidChange();
}

void CVOutlineView::deselectChildrenOfRow(CVOutlineRow *row)
{
    if (!row)
        return;
    setNeedsDisplayInSelectionRect();
    // Uses the children already loaded and enters only expanded ones, so deselecting does not ask
    // the data source to fill in collapsed branches.
    for (auto &child : row->loadedChildren()) {
        if (isRowSelected(child.get()))
            _deselectRow(child.get());
        if (child->isExpanded())
            deselectChildrenOfRow(child.get());
    }
    _selectionDidChange();
}

void CVOutlineView::deselectAll()
{
    // With no rows, columns or styles selected there is nothing to announce, so listeners are not
    // called for an empty change.
    if (!hasEffectiveStyleSelection())
        return;
    _deselectAllRows();
    _deselectAllColumns();
    _deselectAllStyles();
    _selectionDidChange();
}

bool CVOutlineView::_setSelectedItems(const ItemList &items)
{
    _deselectAllColumns();
    _deselectAllStyles();
    // The key serves the lookup by address, while the reference in the value keeps the item alive
    // as long as it is selected. Null items are skipped and repeated ones collapse into one entry.
    QHash<const Item *, platform::Ref<Item>> set;
    for (Item *item : items)
        if (item)
            set.insert(item, platform::Ref<Item>(item));
    // Equal sizes and every new item already present mean equal sets. For a selection of A and B,
    // the list B, A, A becomes a set of two and is found to be the same, so false tells the caller
    // that the rows did not change.
    bool same = set.size() == m_selectedItems.size();
    for (auto it = set.cbegin(); same && it != set.cend(); ++it)
        same = m_selectedItems.contains(it.key());
    if (same)
        return false;
    m_selectedItems = std::move(set);
    _selectedItemsChanged();
    return true;
}

void CVOutlineView::setSelectedItems(const ItemList &items)
{
    setNeedsDisplayInSelectionRect();
    // Queued outline changes are delivered before the new items are stored, so they do not arrive
    // in the middle of the change.
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (_setSelectedItems(items)) {
        setNeedsDisplayInSelectionRect();
        _selectionDidChange();
    }
}

void CVOutlineView::setSelectedItem(Item *item)
{
    setSelectedItems(item ? ItemList{item} : ItemList{});
}

void CVOutlineView::_deselectAllRows()
{
    if (m_selectedItems.isEmpty())
        return;
    // Asked for while the rows are still in the set; after clear() the selection would no longer
    // tell which area to redraw.
    setNeedsDisplayInSelectionRect();
    m_selectedItems.clear();
    _selectedItemsChanged();
}

void CVOutlineView::_deselectAllColumns()
{
    if (m_selectedColumns.empty())
        return;
    // Runs before the list is emptied, because isColumnSelected() looks the edited column up in
    // that list.
    if (m_flags.isEditing && isColumnSelected(editingColumn()))
        endEditing();
    // Each column carries its own selected flag beside its entry in m_selectedColumns. Both must
    // change together, here and wherever a column is added or removed.
    for (auto &column : m_selectedColumns)
        column->setIsSelected(false);
    m_selectedColumns.clear();
    setNeedsDisplay();
    if (CVHeaderView *header = headerView())
        header->update();
}

void CVOutlineView::_deselectAllStyles()
{
    if (m_itemStyleSelections.isEmpty())
        return;
    m_itemStyleSelections.clear();
    setNeedsDisplay();
}

void CVOutlineView::selectColumnExtendSelection(CVTableColumn *column, bool extend)
{
    endEditing();
    _deselectAllRows();
    _deselectAllStyles();
    if (!extend)
        _deselectAllColumns();
    if (column) {
        column->setIsSelected(true);
        m_selectedColumns.push_back(platform::Ref<CVTableColumn>(column));
    }
    if (CVHeaderView *header = headerView())
        header->update();
    _selectionDidChange();
    setNeedsDisplay();
}

void CVOutlineView::selectColumns(const std::vector<CVTableColumn *> &columns)
{
    _deselectAllRows();
    _deselectAllStyles();
    _deselectAllColumns();
    // Stored in reverse so that the first column passed ends up last and becomes selectedColumn():
    // A, B, C is kept as C, B, A, and back() gives A.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        if (*it) {
            (*it)->setIsSelected(true);
            m_selectedColumns.push_back(platform::Ref<CVTableColumn>(*it));
        }
    if (CVHeaderView *header = headerView())
        header->update();
    setNeedsDisplay();
    _selectionDidChange();
}

void CVOutlineView::deselectColumn(CVTableColumn *column)
{
    if (column) {
        column->setIsSelected(false);
        // Removes each entry for this column, and the reference held by it, so isColumnSelected()
        // agrees with the flag just cleared.
        std::erase_if(m_selectedColumns, [&](const auto &selected) { return selected.get() == column; });
    }
    if (CVHeaderView *header = headerView())
        header->update();
    setNeedsDisplay();
    _selectionDidChange();
}

void CVOutlineView::selectStyleForOpaqueItemDepthExtendSelection(Item *item, int depth, bool extend)
{
    const CVSelection selection(item, nullptr, depth);
    // A style that is already selected leaves the whole selection as it is, with or without
    // extend, and announces nothing.
    if (m_itemStyleSelections.contains(selection))
        return;
    _deselectAllRows();
    _deselectAllColumns();
    if (!extend)
        _deselectAllStyles();
    m_itemStyleSelections.insert(selection);
    _selectionDidChange();
    setNeedsDisplay();
    if (CVHeaderView *header = headerView())
        header->update();
}

void CVOutlineView::selectStyleForItemDepthExtendSelection(CVItem *item, int depth, bool extend)
{
    selectStyleForOpaqueItemDepthExtendSelection(item, depth, extend);
}

void CVOutlineView::deselectStyleForItemDepth(Item *item, int depth)
{
    if (!m_itemStyleSelections.remove(CVSelection(item, nullptr, depth)))
        return;
    _selectionDidChange();
    setNeedsDisplay();
}

// ---- Clean-up and announcement

void CVOutlineView::selectionDirtied()
{
    // Many changes in a row lead to one clean-up: the first sets the mark and schedules the call,
    // and later ones return here until the mark is cleared.
    if (m_flags.selectionDirty)
        return;
    m_flags.selectionDirty = true;
    if (!m_cleanSelectionCall)
        m_cleanSelectionCall = std::make_unique<platform::DeferredCall>([this] { _cleanSelection(); });
    m_cleanSelectionCall->schedule();
}

void CVOutlineView::_cleanSelection()
{
    // Cleared before any call out of this method. The flush and the announcement below can lead
    // back to queries that test the mark, and these would otherwise start the clean-up again.
    m_flags.selectionDirty = false;
    // A query may have come here ahead of the deferred call; the pending one would only repeat the
    // work.
    if (m_cleanSelectionCall)
        m_cleanSelectionCall->cancel();
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
    _updateEditingRow();
    if (m_selectedItems.isEmpty() || !m_dataSource || !m_rootRow)
        return;
    // Whether an item the root claims is among the children shown (a filtering
    // source hides some): by its place when the data source knows it, else by a
    // set of the root's children, made once; a Return among 100,000 top rows
    // made that set each time.
    Item *rootItem = m_rootRow->item();
    std::optional<QSet<const Item *>> topLevel;
    auto isTopLevel = [&](Item *item) {
        // The index alone is not trusted: the child at that place must be this very item.
        // Otherwise the set of shown children, built at most once per clean-up, decides.
        const int index = m_dataSource->outlineViewIndexOfItemInParent(this, item);
        if (index >= 0 && m_dataSource->outlineViewChildOfItemAtIndex(this, rootItem, index) == item)
            return true;
        if (!topLevel) {
            topLevel.emplace();
            const int count = m_dataSource->outlineViewNumberOfChildrenOfItem(this, rootItem);
            for (int i = count - 1; i >= 0; --i)
                topLevel->insert(m_dataSource->outlineViewChildOfItemAtIndex(this, rootItem, i));
        }
        return topLevel->contains(item);
    };
    // Whether an item's children show, worked out once per parent: the rows a
    // collapse hid share the collapsed parent, and a whole selection shares few
    // parents, so no selected row needs a path of its own.
    QHash<const Item *, bool> showsChildren;
    // The root's children always show. This entry is where the climb in childrenShow() normally
    // ends.
    showsChildren.insert(rootItem, true);
    auto shownBelow = [&](Item *parent, Item *item, bool parentShowsChildren) {
        return parentShowsChildren && (parent != rootItem || isTopLevel(item));
    };
    std::vector<Item *> unknown;
    auto childrenShow = [&](Item *item) {
        unknown.clear();
        Item *up = item;
        bool shows = false;
        // Climbs to the nearest ancestor with a known answer, noting the ones passed. If the
        // parents run out before one is met, `shows` stays false and the detached branch counts as
        // hidden.
        for (; up; up = m_dataSource->outlineViewParentOfItem(this, up)) {
            if (auto known = showsChildren.constFind(up); known != showsChildren.cend()) {
                shows = known.value();
                break;
            }
            unknown.push_back(up);
        }
        // Down again from the highest unknown ancestor; `up` is its parent (or nothing).
        for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) {
            // An item's children show only if the item itself shows and is expanded. For root > A
            // > B with A collapsed, A becomes false; B is then false without asking whether it is
            // expanded, and both answers are kept for the next selected item.
            shows = shownBelow(up, *it, shows) && m_dataSource->outlineViewIsItemExpanded(this, *it);
            showsChildren.insert(*it, shows);
            up = *it;
        }
        return shows;
    };
    ItemList kept;
    kept.reserve(m_selectedItems.size());
    const ItemList selected = _selectedItemsInMemoryOrder(); // shared, not copied
    for (Item *item : selected) {
        Item *parent = m_dataSource->outlineViewParentOfItem(this, item);
        // An item without a parent is dropped. For the others the parent's children must show, and
        // directly below the root the item must also be among the children the data source lists.
        if (parent && shownBelow(parent, item, childrenShow(parent)))
            kept.append(item);
    }
    // The kept items are taken from the selection, so an equal count means nothing was dropped and
    // no change is announced.
    if (kept.size() != m_selectedItems.size())
        setSelectedItems(kept);
}

void CVOutlineView::_selectionDidChange()
{
    if (m_dataSource) {
        // All at once, so that rows selected below one parent name its styles once.
        QList<CVSelection> selections;
        selections.reserve(m_itemStyleSelections.size() + m_selectedItems.size());
        for (const CVSelection &selection : m_itemStyleSelections)
            selections.append(selection);
        // Reads the list without the stale check of the public queries: _cleanSelection() itself
        // ends up here through setSelectedItems(), and an announcement should not begin another
        // clean-up.
        for (Item *item : _selectedItemsInMemoryOrder())
            selections.append(CVSelection(item, nullptr, 0));
        m_dataSource->outlineViewUpdateSelectionRelativeStyleNamesForSelections(this, selections);
    }
    // The new selection shows at once, whoever changed it (keys redraw only what was selected before).
    setNeedsDisplayInSelectionRect();
    _needsFontPanelUpdate();
    needsRulerViewUpdate();
    // The view's address goes along as the sender, so a listener can tell which outline view
    // changed.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVOutlineViewSelectionDidChangeNotification,
                                                                       static_cast<const void *>(this));
    // Both rows belong to the selection just replaced. From here on actionItems() answers with the
    // selected items until another row is right-clicked.
    m_rightClickedRow = nullptr;
    m_autoExpandedNoteRow = nullptr;
}
