// The table columns of the outline view: membership kept in step with every
// loaded row's cells, look-ups, editable-cell navigation and width tracking.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"

using platform::Ref;

// Only swaps the reference and schedules no layout, unlike setNoteTextColumn().
void CVOutlineView::setOutlineColumn(CVTableColumn *column)
{
    m_outlineColumn = column;
}

// A real change invalidates layout from the root row down; setting the same column again returns
// early and costs no layout.
void CVOutlineView::setNoteTextColumn(CVTableColumn *column)
{
    if (m_noteTextColumn.get() == column)
        return;
    m_noteTextColumn = column;
    if (m_rootRow)
        m_rootRow->invalidateLayout();
    scheduleLayout();
}

// Gives -1 for null and for a column outside the list, which the navigation methods below use to
// reject a starting column.
int CVOutlineView::indexOfTableColumn(const CVTableColumn *column) const
{
    for (size_t i = 0; i < m_tableColumns.size(); ++i)
        if (m_tableColumns[i].get() == column)
            return int(i);
    return -1;
}

int CVOutlineView::outlineColumnIndex() const
{
    return indexOfTableColumn(m_outlineColumn.get());
}

CVTableColumn *CVOutlineView::firstColumn() const
{
    return m_tableColumns.empty() ? nullptr : m_tableColumns.front().get();
}

CVTableColumn *CVOutlineView::lastColumn() const
{
    return m_tableColumns.empty() ? nullptr : m_tableColumns.back().get();
}

// Matches by pointer, not by content, and the first match wins.
CVTableColumn *CVOutlineView::tableColumnWithIdentifier(Item *identifier) const
{
    for (auto &column : m_tableColumns)
        if (column->identifier() == identifier)
            return column.get();
    return nullptr;
}

// With load false, the column joins the list and is positioned, but the rows get no cells for it
// and no fitting or layout is requested here.
void CVOutlineView::insertColumnAtIndexLoadData(CVTableColumn *column, int index, bool load)
{
    if (!column)
        return;
    // An index out of range is pulled in, not refused: with three columns, 9 appends at 3 and -2
    // inserts at the front.
    index = std::clamp(index, 0, int(m_tableColumns.size()));
    column->_setOutlineView(this);
    m_tableColumns.insert(m_tableColumns.begin() + index, Ref<CVTableColumn>(column));
    repositionColumns();
    if (load) {
        // Uses the clamped index, so the new cells take the same place in the rows as the column
        // has in the list.
        if (m_rootRow)
            m_rootRow->createDataCellForTableColumnAtIndex(column, index, m_dataSource, true);
        sizeToFit();
        scheduleLayout();
    }
    scheduleTile();
    if (m_headerView)
        m_headerView->update();
    CVOutlineViewAccessible::columnsChanged(this);
}

void CVOutlineView::removeColumnAtIndex(unsigned index)
{
    if (index >= m_tableColumns.size())
        return;
    // Editing ends while the column and its cells still exist, as the editor may be in one of
    // them.
    endEditing();
    // This reference keeps the column alive after the list drops its own, since it is still needed
    // for the selection and the cell removal.
    Ref<CVTableColumn> column = m_tableColumns[index];
    column->setIsSelected(false);
    // A column that is gone cannot stay selected: keys, drawing and style commands would act on it.
    const bool wasSelected = std::erase_if(m_selectedColumns, [&](const auto &selected) { return selected == column; }) > 0;
    // The rows' cells are found by column: drop this column's cell, wherever it sits.
    if (m_rootRow)
        m_rootRow->recursivelyRemoveDataCellForColumn(column.get());
    m_tableColumns.erase(m_tableColumns.begin() + index);
    if (m_scrollView)
        m_scrollView->tile();
    if (m_headerView)
        m_headerView->update();
    sizeToFit();
    scheduleLayout();
    // Reported only after the column has left both the selection and the list, so whoever reacts
    // sees the final state.
    if (wasSelected)
        _selectionDidChange();
    CVOutlineViewAccessible::columnsChanged(this);
}

// Refused while a column drag is in progress. Negative values must stop here: cast to unsigned
// they would turn huge, and a huge target would be clamped to the end.
void CVOutlineView::moveColumnAtIndexToIndex(int from, int to)
{
    if (m_columnDragInProgress || from < 0 || to < 0)
        return;
    _moveColumnAtIndexToIndex(unsigned(from), unsigned(to));
}

// The target index counts in the list without the moved column. With A, B, C, moving 0 to 2 gives
// B, C, A; moving 0 to 7 is clamped to 2 and gives the same.
void CVOutlineView::_moveColumnAtIndexToIndex(unsigned from, unsigned to)
{
    if (from >= m_tableColumns.size())
        return;
    Ref<CVTableColumn> column = m_tableColumns[from];
    m_tableColumns.erase(m_tableColumns.begin() + from);
    to = std::min<unsigned>(to, unsigned(m_tableColumns.size()));
    m_tableColumns.insert(m_tableColumns.begin() + to, column);
    // The rows get the clamped target, so their cells keep the same order as the columns.
    if (m_rootRow)
        m_rootRow->recursivelyMoveDataCellAtIndexToIndex(int(from), int(to));
    repositionColumns();
    if (m_headerView)
        m_headerView->update();
    // Each step of a drag is drawn at once, and told as drawn.
    CVOutlineViewAccessible::columnsChanged(this);
}

void CVOutlineView::removeAllTableColumns()
{
    if (m_tableColumns.empty())
        return;
    endEditing();
    for (auto &column : m_tableColumns)
        column->setIsSelected(false);
    // Remembered before the list is cleared, so that the selection change is reported at the end
    // only if there was one.
    const bool hadSelectedColumns = !m_selectedColumns.empty();
    m_selectedColumns.clear();
    m_tableColumns.clear();
    m_editingColumn = nullptr;
    setOutlineColumn(nullptr);
    setNoteTextColumn(nullptr);
    if (m_headerView)
        m_headerView->update();
    sizeToFit();
    scheduleLayout();
    if (hadSelectedColumns)
        _selectionDidChange();
    CVOutlineViewAccessible::columnsChanged(this);
}

// Reaches one unit past the column on both sides: x 100 and width 50 give a frame from 99 to 151.
// Null gives an empty rect.
QRectF CVOutlineView::frameForColumn(CVTableColumn *column) const
{
    if (!column)
        return QRectF();
    return QRectF(double(column->xPosition()) - 1, 0, double(column->width()) + 2, bounds().height());
}

CVTableColumn *CVOutlineView::columnAtPointInRow(const QPointF &point, CVOutlineRow *row) const
{
    // An expanded inline note is tested first, because it lies across the x range of ordinary
    // columns. Only its top is checked, so any point below that within its width counts as the
    // note.
    if (row && m_flags.shouldDrawNotesInline && row->noteExpanded() && m_noteTextColumn) {
        const QRectF note = row->noteFrame(const_cast<CVOutlineView *>(this));
        if (point.y() >= note.top() && point.x() >= note.left() && point.x() < note.right())
            return m_noteTextColumn.get();
    }
    // The right edge is excluded, so adjoining columns never both claim a point: at x 100 and
    // width 50, 149.5 is inside and 150 belongs to the next column.
    for (auto &column : m_tableColumns)
        if (double(column->xPosition()) <= point.x() && point.x() < double(column->xPosition() + column->width()))
            return column.get();
    return nullptr;
}

// With wrap, the last column leads to the first, and a single column leads to itself. A null or
// unlisted column gives null even with wrap.
CVTableColumn *CVOutlineView::columnAfterColumnWrap(CVTableColumn *column, bool wrap) const
{
    const int index = indexOfTableColumn(column);
    if (!column || index < 0)
        return nullptr;
    if (index + 1 < int(m_tableColumns.size()))
        return m_tableColumns[size_t(index + 1)].get();
    return wrap ? m_tableColumns.front().get() : nullptr;
}

CVTableColumn *CVOutlineView::columnBeforeColumnWrap(CVTableColumn *column, bool wrap) const
{
    const int index = indexOfTableColumn(column);
    if (!column || index < 0)
        return nullptr;
    if (index > 0)
        return m_tableColumns[size_t(index - 1)].get();
    return wrap ? m_tableColumns.back().get() : nullptr;
}

CVTableColumn *CVOutlineView::firstEditableColumnInRow(CVOutlineRow *row) const
{
    for (auto &column : m_tableColumns)
        if (column->isEditableInRow(row))
            return column.get();
    return nullptr;
}

// Checks an expanded note before the table columns, because the note counts as the last stop in a
// row. Backward navigation enters a row here.
CVTableColumn *CVOutlineView::lastEditableColumnInRow(CVOutlineRow *row) const
{
    if (row && row->noteExpanded() && m_noteTextColumn && m_noteTextColumn->isEditableInRow(row))
        return m_noteTextColumn.get();
    for (auto it = m_tableColumns.rbegin(); it != m_tableColumns.rend(); ++it)
        if ((*it)->isEditableInRow(row))
            return it->get();
    return nullptr;
}

CVTableColumn *CVOutlineView::editableColumnInRowAfterColumnWrap(CVOutlineRow *row, CVTableColumn *column, bool wrap) const
{
    const int index = indexOfTableColumn(column);
    if (!column || index < 0)
        return nullptr;
    // From the last table column the next stop is the row's expanded note, ahead of any wrap to
    // the front.
    if (index + 1 == int(m_tableColumns.size()) && row && row->noteExpanded() && m_noteTextColumn
        && m_noteTextColumn->isEditableInRow(row))
        return m_noteTextColumn.get();
    for (size_t i = size_t(index) + 1; i < m_tableColumns.size(); ++i)
        if (m_tableColumns[i]->isEditableInRow(row))
            return m_tableColumns[i].get();
    // Stops short of the starting column, so a row with no other editable column gives null and
    // not the start itself.
    if (wrap)
        for (int i = 0; i < index; ++i)
            if (m_tableColumns[size_t(i)]->isEditableInRow(row))
                return m_tableColumns[size_t(i)].get();
    return nullptr;
}

// Searches leftwards from the column. A note column is given the index one past the end: with
// three columns it starts at 3 and tries 2, 1, 0.
CVTableColumn *CVOutlineView::editableColumnInRowBeforeColumnWrap(CVOutlineRow *row, CVTableColumn *column, bool wrap) const
{
    if (!column)
        return nullptr;
    // The note stands after the last table column.
    int start = column == m_noteTextColumn.get() ? int(m_tableColumns.size()) : indexOfTableColumn(column);
    if (start < 0)
        return nullptr;
    for (int i = start - 1; i >= 0; --i)
        if (m_tableColumns[size_t(i)]->isEditableInRow(row))
            return m_tableColumns[size_t(i)].get();
    // Covers the columns right of the start, from the end backwards. From the note nothing lies to
    // the right, so this loop does not run.
    if (wrap)
        for (int i = int(m_tableColumns.size()) - 1; i > start; --i)
            if (m_tableColumns[size_t(i)]->isEditableInRow(row))
                return m_tableColumns[size_t(i)].get();
    return nullptr;
}

// Looks for the stop after the given one, then goes down row by row. A null column means the given
// row itself is searched from its first column.
std::optional<CVOutlineView::CellLocation> CVOutlineView::nextVisibleEditableLocation(const CellLocation &location) const
{
    CVOutlineRow *row = location.row;
    CVTableColumn *column = location.column;
    while (row) {
        CVTableColumn *found =
            column ? editableColumnInRowAfterColumnWrap(row, column, false) : firstEditableColumnInRow(row);
        if (found)
            return CellLocation{row, found};
        row = row->nextVisibleRow();
        // Later rows are entered at their first editable column, not after the column the search
        // began in.
        column = nullptr;
    }
    return std::nullopt;
}

// Mirror of nextVisibleEditableLocation(): rows above are entered at their last editable stop,
// which may be the note. Gives nullopt when the rows run out.
std::optional<CVOutlineView::CellLocation> CVOutlineView::previousVisibleEditableLocation(const CellLocation &location) const
{
    CVOutlineRow *row = location.row;
    CVTableColumn *column = location.column;
    while (row) {
        CVTableColumn *found =
            column ? editableColumnInRowBeforeColumnWrap(row, column, false) : lastEditableColumnInRow(row);
        if (found)
            return CellLocation{row, found};
        row = row->previousVisibleRow();
        column = nullptr;
    }
    return std::nullopt;
}

// Decides whether column widths follow the scroll view. Two columns always do; any other count
// does only if the content is at least as wide as the total from repositionColumns(). A total of
// 500 in a content width of 600 tracks, 700 does not.
void CVOutlineView::initializeIsTrackingScrollviewWidth()
{
    if (!m_scrollView) {
        m_flags.isTrackingScrollviewWidth = false;
        return;
    }
    if (m_tableColumns.size() == 2) {
        m_flags.isTrackingScrollviewWidth = true;
        return;
    }
    m_flags.isTrackingScrollviewWidth = m_scrollView->contentSize().width() >= repositionColumns();
}

// Picks the fitting method by the tracking flag, so initializeIsTrackingScrollviewWidth() decides
// which one runs. Both are passed false during a live resize.
void CVOutlineView::sizeToFit()
{
    const bool live = m_flags.isInLiveResize;
    if (m_flags.isTrackingScrollviewWidth)
        sizeToFitAutomaticallyStretching(!live);
    else
        sizeToFitManualColumnWidthChange(!live);
}

void CVOutlineView::scrollViewDidTile(CVScrollView *)
{
    setNeedsDisplay();
    if (CVHeaderView *header = headerView()) {
        header->sizeToFit();
        header->update();
    }
}

// Positions are refreshed before fitting, and the header and view are repainted last so that they
// show the resulting widths.
void CVOutlineView::updatedColumns()
{
    repositionColumns();
    sizeToFit();
    if (m_headerView)
        m_headerView->update();
    setNeedsDisplay();
}
