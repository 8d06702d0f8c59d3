// Rows of the outline view: reloading and updating them from the data source,
// finding them by item, path, point or display index, and measuring them on
// demand and in idle slices.
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Style/VSStyle.h"

#include <QElapsedTimer>
#include <QFontMetricsF>

#include <cmath>

using platform::Ref;

void CVOutlineView::updateFromDataSource()
{
    reloadData();
    sizeToFit();
}

void CVOutlineView::reloadData()
{
    abortEditingIfNecessary();
    if (m_rootRow) {
        CVOutlineViewAccessible::rowsWillReload(this);
        m_rootRow->willHide();
        m_rootRow->breakRetainCycles();
        m_rootRow->_clearView();
        m_rootRow = nullptr;
    }
    m_idleDown = nullptr;
    m_idleUp = nullptr;
    Item *root = m_dataSource ? m_dataSource->rootItemForOutlineView(this) : nullptr;
    if (root)
        m_rootRow = platform::make<CVRootRow>(this, root);
    deselectAll();
    setNeedsDisplay();
    if (CVHeaderView *header = headerView())
        header->reloadData();
    scheduleLayout();
    if (m_rootRow)
        _updateShouldDrawFoldedForRow(m_rootRow.get());
}

void CVOutlineView::updateItemAtPath(const ItemList &path)
{
    CVOutlineRow *row = rowForItemAtPathCreateIfNecessary(path, false);
    if (!row || row == m_rootRow.get())
        return;
    updateRowForItem(row, row->item());
}

void CVOutlineView::updateRowForItem(CVOutlineRow *row, Item *item)
{
    if (!row || row->isRootRow() || !m_dataSource)
        return;
    row->setIsExpandable(m_dataSource->outlineViewItemCanHaveExpansion(this, item, true));
    row->setHandleDrawingMode(handleDrawingModeForRow(row));
    row->setShouldDrawStatusRecursively(m_flags.isStatusVisible, false);
    row->setIsExpanded(m_dataSource->outlineViewIsItemExpanded(this, item));
    row->setNoteExpandableRecursively(m_flags.shouldDrawNotesInline, false);
    row->updateNoteExpansion();
    // The heading's text alone sets the siblings' common heading column.
    row->_setHeadingTextWidth(float(headingWidthForText(m_dataSource->outlineViewHeadingStringForItem(this, item))));
    // Cells, note value and heading: at once for a row already shown, else
    // when the row is first needed (a skeleton costs no cell).
    if (row->hasCells())
        _realizeRow(row);
    else
        row->_setNeedsRealizing(true);
    // A text changed from elsewhere (an undo) under the live editor: keep its selection inside the text.
    if (row == editingRow() && m_editingColumn && m_editingColumn->shouldEditDynamically())
        if (platform::TextView *editor = m_currentFieldEditor) {
            const platform::Range selected = editor->selectedRange();
            if (selected.location + selected.length > editor->string().size())
                editor->setSelectedRange(platform::Range(0, editor->string().size()));
        }
    row->dataChanged();
    CVOutlineViewAccessible::rowValuesChanged(row);
    scheduleLayout();
    _needsFontPanelUpdate();
    needsRulerViewUpdate();
}

double CVOutlineView::headingWidthForText(const QString &text) const
{
    if (text.isEmpty())
        return 0;
    CVOutlineViewCellProtocol *prototype = m_outlineColumn ? m_outlineColumn->dataCellPrototype() : nullptr;
    const QFontMetricsF metrics(prototype ? prototype->font() : font());
    // A heading is 4 points wider than its text.
    return std::ceil(metrics.horizontalAdvance(text)) + 4;
}

void CVOutlineView::_realizeRow(CVOutlineRow *row)
{
    if (!row || row->isRootRow())
        return;
    row->_setNeedsRealizing(false);
    if (!row->hasCells() && !row->_cellsWereDropped())
        ++m_realizedRowCount;
    row->_setCellsDropped(false);
    if (!m_dataSource)
        return;
    // Its children made just now decide its triangle (a row of none shows none).
    if (m_dataSource->outlineViewWillRealizeItem(this, row->item()))
        row->setIsExpandable(m_dataSource->outlineViewItemCanHaveExpansion(this, row->item(), true));
    for (size_t i = 0; i < m_tableColumns.size(); ++i)
        row->createDataCellForTableColumnAtIndex(m_tableColumns[i].get(), int(i), m_dataSource, false);
    if (row->shouldDrawInlineNote() && m_noteTextColumn && m_noteTextColumn->identifier()) {
        if (CVOutlineViewCellProtocol *note = row->noteCell()) {
            Item *column = m_noteTextColumn->identifier();
            Ref<VSStyle> style = m_dataSource->outlineViewCreateStyleForItemColumn(this, row->item(), column);
            const CVObjectValue value = m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, column, row->item(), true);
            note->bindObjectValue(value, style.get(), m_dataSource->outlineViewAttributeMapForColumn(this, column));
        }
    }
    row->setHeading(m_dataSource->outlineViewHeadingStringForItem(this, row->item()));
}

void CVOutlineView::updateChildrenOfItemAtPath(const ItemList &path, const QList<qsizetype> &inserted, const QList<qsizetype> &removed)
{
    CVOutlineRow *row = rowForItemAtPathCreateIfNecessary(path, false);
    if (!row)
        return;
    CVOutlineViewAccessible::rowChildrenWillChange(this);
    if (!row->isRootRow() && m_dataSource) {
        row->setIsExpandable(m_dataSource->outlineViewItemCanHaveExpansion(this, row->item(), true));
        row->setIsExpanded(m_dataSource->outlineViewIsItemExpanded(this, row->item()));
    }
    // Rows added or removed under a parent of many children: the others stay as they are.
    if (row->isExpanded()) {
        if ((inserted.isEmpty() || !row->insertChildRows(inserted)) && (removed.isEmpty() || !row->removeChildRows(removed)))
            row->updateChildren();
    } else
        row->invalidateChildren();
    // Inserted or removed children move every row below them: all of that is
    // drawn again, not only the changed rows.
    if (!row->isHidden()) {
        const double top = row->isRootRow() ? 0 : row->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenPreGapComponentIndex);
        const double bottom = visibleRect().bottom();
        if (bottom > top)
            setNeedsDisplayFromYPositionHeight(top, bottom - top);
    }
    scheduleLayout();
}

void CVOutlineView::reloadColumn(CVTableColumn *column)
{
    endEditing();
    const int index = indexOfTableColumn(column);
    if (index < 0 || !m_rootRow)
        return;
    m_rootRow->recursivelyRemoveDataCellForColumn(column);
    m_rootRow->createDataCellForTableColumnAtIndex(column, index, m_dataSource, true);
}

CVOutlineRow *CVOutlineView::rowForItemAtPathCreateIfNecessary(const ItemList &path, bool create)
{
    CVOutlineRow *row = m_rootRow.get();
    for (Item *item : path) {
        if (!row)
            return nullptr;
        if (create)
            row->children();
        row = row->childRowForItemCreateIfNecessary(item, create);
    }
    return row;
}

CVOutlineRow *CVOutlineView::rowForItemCreateIfNecessary(Item *item, bool create)
{
    if (!m_dataSource || !item)
        return nullptr;
    const ItemPath path = m_dataSource->outlineViewPathToItem(this, item);
    return path ? rowForItemAtPathCreateIfNecessary(*path, create) : nullptr;
}

// ---- Geometry lookups

CVOutlineRow *CVOutlineView::rowAtPoint(const QPointF &point)
{
    if (!m_rootRow)
        return nullptr;
    layoutCellsIfNecessary();
    return m_rootRow->rowAtPoint(point);
}

CVOutlineRow *CVOutlineView::rowAtDisplayIndex(qint64 index)
{
    CVOutlineRow *row = m_rootRow.get();
    if (!row || index < 0)
        return nullptr;
    row->children();
    while (row && row->isExpanded() && row->childMap()) {
        const CVRowHeightMap *map = row->childMap();
        if (index >= map->totalCount())
            return nullptr;
        const int i = map->indexHoldingCount(index);
        CVOutlineRow *child = row->loadedChildren()[size_t(i)].get();
        index -= map->countBefore(i);
        if (index == 0)
            return child;
        index -= 1;
        row = child;
    }
    return nullptr;
}

void CVOutlineView::ensureRowMeasured(CVOutlineRow *row)
{
    if (!row || row->isRootRow())
        return;
    if (row->needsRealizing())
        _realizeRow(row);
    _measureOne(row);
}

bool CVOutlineView::_measureOne(CVOutlineRow *row)
{
    if (row->isDataAndNoteHeightValid() && !row->_cellsWereDropped())
        return false;
    const bool wasInPass = m_inLayoutPass;
    m_inLayoutPass = true;
    const bool measured = row->_measure(this);
    m_inLayoutPass = wasInPass;
    if (m_rootRow)
        m_rootRow->_setChildrenHeightValid();
    return measured;
}

double CVOutlineView::estimatedDataHeight() const
{
    if (m_measuredCount)
        return std::nearbyint(m_measuredHeightSum / double(m_measuredCount));
    return std::max(17.0, rowHandleSize().height() + 1);
}

void CVOutlineView::_noteMeasuredDataHeight(double height)
{
    m_measuredHeightSum += height;
    ++m_measuredCount;
}

void CVOutlineView::_measureRowsIn(double top, double bottom)
{
    if (!m_rootRow)
        return;
    // Screen bands are 1e8 high, so a cell's height does not depend on its y:
    // rows can be measured in any order. Keep the first visible row put.
    const QRectF visible = visibleRect();
    CVOutlineRow *anchor = m_rootRow->rowAtPoint(visible.topLeft());
    const double anchorOffset = anchor ? anchor->yPosition() - visible.top() : 0;
    Ref<CVOutlineRow> keep(anchor);
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        const double shift = anchor ? anchor->yPosition() - visible.top() - anchorOffset : 0;
        CVOutlineRow *row = m_rootRow->rowAtPoint(QPointF(0, std::max(0.0, top + shift)));
        for (; row && row->yPosition() < bottom + shift; row = row->nextVisibleRow())
            any |= _measureOne(row);
        if (!any)
            break;
    }
    if (anchor && m_scrollView && anchor->parent()) {
        const double delta = anchor->yPosition() - visible.top() - anchorOffset;
        if (delta != 0) {
            _adjustHeight();
            m_scrollView->scrollClipViewToPoint(QPointF(visible.x(), visible.top() + delta));
        }
    }
}

void CVOutlineView::scheduleIdleMeasuring()
{
    if (!m_rootRow || isIdleMeasuringResting())
        return;
    if (!m_idleTimer)
        m_idleTimer = platform::TimerSource::shared().createTimer();
    if (!m_idleTimer->isActive())
        m_idleTimer->start(0.02, true, [this] {
            // Rows out of sight wait until a window being shown has drawn its first screen.
            // The timer repeats while slices have work; once they rest it stops,
            // or it woke the process fifty times a second for nothing.
            if (!m_paintedOnce && isVisible() && !window()->isMinimized()) {
                m_idleWaitsForPaint = true;
                m_idleTimer->stop();
                return;
            }
            if (!runIdleMeasuringSlice(0.004, idleMeasuringReach()))
                m_idleTimer->stop();
        });
}

bool CVOutlineView::isIdleMeasuringDone() const
{
    return !m_idleDown && !m_idleUp && m_idleStarted;
}

namespace {
// Rows a few pages of scrolling reach, a few hundred ms at most: measuring
// all of a large outline kept a core busy for seconds after each command.
qint64 g_idleMeasuringReach = 1000;
} // namespace

qint64 CVOutlineView::idleMeasuringReach()
{
    return g_idleMeasuringReach;
}

void CVOutlineView::setIdleMeasuringReach(qint64 rows)
{
    g_idleMeasuringReach = rows;
}

bool CVOutlineView::isIdleMeasuringResting() const
{
    if (isIdleMeasuringDone())
        return true;
    const qint64 reach = idleMeasuringReach();
    return m_idleStarted && reach > 0 && (!m_idleDown || m_idleWalkedDown >= reach)
        && (!m_idleUp || m_idleWalkedUp >= reach);
}

void CVOutlineView::_restartIdleMeasuring()
{
    m_idleStarted = true;
    m_idleDown = nullptr;
    m_idleUp = nullptr;
    m_idleWalkedDown = m_idleWalkedUp = 0;
    if (!m_rootRow)
        return;
    CVOutlineRow *anchor = m_rootRow->rowAtPoint(visibleRect().topLeft());
    if (!anchor)
        anchor = m_rootRow->loadedChildren().empty() ? nullptr : m_rootRow->loadedChildren().front().get();
    m_idleDown = anchor;
    m_idleUp = anchor ? anchor->previousVisibleRow() : nullptr;
}

bool CVOutlineView::runIdleMeasuringSlice(double budgetSeconds, qint64 reach)
{
    if (!m_rootRow)
        return false;
    if (m_flags.needsLayout)
        layoutCells();
    if (!m_idleStarted)
        _restartIdleMeasuring();
    auto alive = [this](CVOutlineRow *row) { return row && row->rootRow() == m_rootRow.get() && !row->isHidden(); };
    if (m_idleDown && !alive(m_idleDown.get()))
        m_idleDown = nullptr;
    if (m_idleUp && !alive(m_idleUp.get()))
        m_idleUp = nullptr;
    const QRectF visible = visibleRect();
    CVOutlineRow *anchor = m_rootRow->rowAtPoint(visible.topLeft());
    const double anchorOffset = anchor ? anchor->yPosition() - visible.top() : 0;
    Ref<CVOutlineRow> keep(anchor);
    // Rows measured beyond a screen above or below the visible rows keep only
    // their heights: their cells and text layouts would be most of the memory.
    const double keepTop = visible.top() - visible.height(), keepBottom = visible.bottom() + visible.height();
    const bool dropFar = isDrawingToScreen();
    // Answers whether the row cost a layout; passing a measured row costs
    // next to nothing.
    auto measure = [&](CVOutlineRow *row) {
        // A row that let go of its cells still knows its height: realizing it
        // again here would lay out every row of the outline after each scroll.
        if (row->isDataAndNoteHeightValid() && row->_cellsWereDropped())
            return false;
        const bool hadCells = row->hasCells();
        if (!_measureOne(row))
            return false;
        if (hadCells || !dropFar || row == editingRow())
            return true;
        const double y = row->yPosition();
        if (y > keepBottom || y + row->heightFromComponentToComponent(0, 3) < keepTop)
            row->_dropCells();
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    // The clock is read after each layout, and once in a while when passing
    // measured rows: reading it for each of them cost more than the passing.
    int done = 0, passed = 0;
    bool worked = false;
    auto withinBudget = [&] {
        if (done < 64 || (!worked && passed < 1024))
            return true;
        worked = false;
        passed = 0;
        return clock.elapsed() < budgetSeconds * 1000;
    };
    auto downWithin = [&] { return m_idleDown && (reach <= 0 || m_idleWalkedDown < reach); };
    auto upWithin = [&] { return m_idleUp && (reach <= 0 || m_idleWalkedUp < reach); };
    while ((downWithin() || upWithin()) && withinBudget()) {
        bool laidOut = false;
        if (downWithin()) {
            laidOut = measure(m_idleDown.get());
            m_idleDown = m_idleDown->nextVisibleRow();
            ++m_idleWalkedDown;
        }
        if (upWithin()) {
            laidOut = measure(m_idleUp.get()) || laidOut;
            m_idleUp = m_idleUp->previousVisibleRow();
            ++m_idleWalkedUp;
        }
        worked = worked || laidOut;
        ++passed;
        ++done;
    }
    const bool finished = !downWithin() && !upWithin();
    const double delta = anchor && m_scrollView && anchor->parent() ? anchor->yPosition() - visible.top() - anchorOffset : 0;
    // A new height tiles the scroll view and redraws the screen: slices below
    // the visible rows change the height a little each, so it follows them only
    // once the change is worth a redraw or the shown rows near the end.
    const double height = _minimumHeight(), shown = m_frame.height();
    if (finished || delta != 0 || std::abs(height - shown) > std::max(visible.height(), shown / 100)
        || visible.bottom() + visible.height() > std::min(height, shown))
        _adjustHeight();
    if (delta != 0)
        m_scrollView->scrollClipViewToPoint(QPointF(visible.x(), visible.top() + delta));
    return !finished;
}
