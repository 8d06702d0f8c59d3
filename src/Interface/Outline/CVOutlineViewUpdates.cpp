// Updates of the outline view from its data source beyond re-reading rows:
// summaries, exposing and revealing items, expanding and collapsing them, and
// scrolling rows and columns into view.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"

#include <cmath>

// A column the view doesn't hold has a negative index and recomputes nothing, but the view is
// still marked for redrawing.
void CVOutlineView::updateSummaryCellsInColumn(CVTableColumn *column)
{
    const int index = indexOfTableColumn(column);
    if (index >= 0 && m_rootRow)
        m_rootRow->updateSummaryDataCellsForTableColumnAtIndex(column, index, true);
    setNeedsDisplay();
}

// Only the ancestors are asked, since the path ends with the item itself. For a path of three
// entries the loop starts at index 1, the parent, and goes up to index 0. A path of one entry
// starts at -1 and counts as visible, which needs the signed index.
bool CVOutlineView::_itemIsVisible(Item *item)
{
    if (!m_dataSource || !item)
        return false;
    const ItemPath path = m_dataSource->outlineViewPathToItem(this, item);
    if (!path)
        return false;
    for (qsizetype i = path->size() - 2; i >= 0; --i)
        if (!m_dataSource->outlineViewIsItemExpanded(this, path->at(i)))
            return false;
    return true;
}

CVOutlineRow *CVOutlineView::_firstRowWithChildren(const std::vector<CVOutlineRow *> &rows)
{
    for (CVOutlineRow *row : rows)
        if (row && row->isExpandable())
            return row;
    return nullptr;
}

void CVOutlineView::exposeItems(const ItemList &items)
{
    if (!m_dataSource)
        return;
    // The items are taken last to first, and for each the ancestors are opened from the outermost
    // inwards, without recursion, so other branches keep their state.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        const ItemPath path = m_dataSource->outlineViewPathToItem(this, *it);
        // An item without a path is passed over; the others are still exposed.
        if (!path)
            continue;
        // The item's own expansion stays as it is.
        for (qsizetype i = 0; i + 1 < path->size(); ++i)
            m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, true, path->at(i), false);
    }
}

CVOutlineRow *CVOutlineView::revealSelectAndScrollItemToVisible(Item *item)
{
    if (!m_dataSource || !item)
        return nullptr;
    m_dataSource->outlineViewRevealItem(this, item);
    // Pending changes are delivered before selecting and looking up the row, so both work on rows
    // that reflect the reveal.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    setSelectedItem(item);
    CVOutlineRow *row = rowForItemCreateIfNecessary(item, true);
    scrollRowToVisible(row);
    return row;
}

void CVOutlineView::_setIsExpandedForItemsUpdateRecursively(bool expand, const ItemList &items, bool recursively)
{
    if (!m_dataSource)
        return;
    // Animation is for one item that is also the only selected row, because the animation calls
    // below are given selectedRow().
    const bool animate = shouldAnimate() && items.size() == 1 && selectedRowCount() == 1
                         && singleSelectedOpaqueItem() == items.first();
    Item *selected = animate ? items.first() : nullptr;
    // Closing starts its animation before the data source changes, while the child rows are still
    // there; opening starts it at the end, once they exist and are laid out.
    if (animate && !expand && m_dataSource->outlineViewItemCanHaveExpansion(this, selected, false))
        beginExpansionAnimationForRowResultExpanded(selectedRow(), false);
    for (Item *item : items)
        if (m_dataSource->outlineViewItemCanHaveExpansion(this, item, expand))
            m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, expand, item, recursively);
    // The code below reads the selected row's children and expansion, so the changes just made
    // must have reached the rows.
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (CVOutlineRow *row = selectedRow()) {
        if (expand) {
            if (!row->children().empty() && row->isExpanded()) {
                // Lay out now: the rows that changed measure, every other row keeps its height.
                scheduleLayout();
                layoutCellsIfNecessary();
                setNeedsDisplay();
                const QRectF visible = visibleRect();
                CVOutlineRow *last = row->children().back().get();
                // With the row at 300 and its last child ending at 900, a visible height of 400
                // can't hold the 600 points, so the row goes to the top. If the child ends at 600,
                // the 300 points fit and only the last child is scrolled to.
                if (visible.height() < last->maxYPosition() - row->yPosition()) {
                    if (m_scrollView)
                        m_scrollView->scrollRectToVisible(QRectF(visible.x(), row->yPosition(), visible.width(), visible.height()));
                } else {
                    scrollRowToVisible(last);
                }
            }
        } else {
            scrollRowToVisible(row);
        }
    }
    if (animate && expand && m_dataSource->outlineViewItemCanHaveExpansion(this, selected, true))
        beginExpansionAnimationForRowResultExpanded(selectedRow(), true);
}

void CVOutlineView::_collapseItemsRecursively(const ItemList &items, bool recursively)
{
    if (items.isEmpty() || !m_dataSource)
        return;
    ItemList targets = items;
    // Only a single item can pass the collapse on to its parent; several items are taken as given.
    if (items.size() == 1) {
        Item *item = items.first();
        if (!m_dataSource->outlineViewItemCanHaveExpansion(this, item, false)
            || !m_dataSource->outlineViewIsItemExpanded(this, item)) {
            // Left on a collapsed row: up to the parent, which closes.
            CVOutlineRow *row = rowForItemCreateIfNecessary(item, true);
            CVOutlineRow *parent = row ? row->parent() : nullptr;
            // Children of the root have no parent row that could close, so nothing happens.
            if (!parent || parent->isRootRow())
                return;
            // The parent is selected first because the call below animates and scrolls by the
            // selected row.
            setSelectedItem(parent->item());
            targets = ItemList{parent->item()};
        }
    }
    _setIsExpandedForItemsUpdateRecursively(false, targets, recursively);
}

void CVOutlineView::scrollRowToVisible(CVOutlineRow *row)
{
    if (!row)
        return;
    if (m_dataSource)
        m_dataSource->outlineViewFlushQueuedNotifications(this);
    // Layout and measuring come before the frame is read; otherwise the scroll would aim at an
    // outdated position or height.
    layoutCellsIfNecessary();
    ensureRowMeasured(row);
    const QRectF v = visibleRect();
    QRectF r = row->rowFrameFromComponentToComponentFromColumnToColumn(1, 3, firstColumn(), lastColumn());
    if (r.top() >= v.top() && r.bottom() <= v.bottom())
        return;
    // A shorter row is centred by growing its rectangle: 20 points in a visible height of 400 give
    // g = 190, so the rectangle becomes 400 high.
    if (r.height() < v.height()) {
        const double g = std::floor((v.height() - r.height()) * 0.5);
        r.adjust(0, -g, 0, g);
    } else {
        // A row as tall as the visible area or taller shows its top, but not beyond the end of the
        // content: with bounds 0 to 1000, height 400 and a row at 700, the top becomes 600.
        const QRectF b = bounds();
        r.setY(std::min(r.y(), b.y() + b.height() - v.height()));
        // QRectF::setY moves the top edge and leaves the bottom, so the height must be set after
        // it.
        r.setHeight(v.height());
    }
    if (m_scrollView)
        m_scrollView->scrollRectToVisible(QRectF(v.x(), r.y(), r.width(), r.height()));
}

// Near the end the row can't reach the top: with 1000 points of content and 400 visible, a row at
// 800 scrolls to 600.
void CVOutlineView::scrollRowToTop(CVOutlineRow *row)
{
    if (!row)
        return;
    layoutCellsIfNecessary();
    const QRectF v = visibleRect();
    const QRectF frame = rectForRow(row);
    const QRectF b = bounds();
    if (m_scrollView)
        m_scrollView->scrollRectToVisible(
            QRectF(v.x(), std::min(frame.y(), b.y() + b.height() - v.height()), v.width(), v.height()));
}

// The rectangle takes its vertical extent from the visible area, so only the horizontal position
// is asked to change.
void CVOutlineView::scrollColumnToVisible(CVTableColumn *column)
{
    if (!column || !m_scrollView)
        return;
    const QRectF v = visibleRect();
    m_scrollView->scrollRectToVisible(QRectF(column->xPosition(), v.y(), column->width(), v.height()));
}

void CVOutlineView::scrollSelectedRowsToVisible()
{
    scrollRowToVisible(selectedRow());
}
