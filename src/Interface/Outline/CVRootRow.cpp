/*
 * Ties the top of the row tree to its view, turning invalidated heights into scheduled layouts and
 * hits on itself into no row.
 */
#include "Interface/Outline/CVRootRow.h"

#include "Interface/Outline/CVOutlineView.h"

CVRootRow::CVRootRow(CVOutlineView *view, Item *item) : CVOutlineRow(item, nullptr), m_view(view)
{
    m_isExpandable = true;
    m_isExpanded = true;
}

void CVRootRow::invalidateChildrenHeight()
{
    // A burst of changes anywhere below schedules one pass.
    if (m_isChildrenHeightValid && m_view)
        m_view->scheduleLayout();
    // Cleared last, since the test above needs the old value.
    m_isChildrenHeightValid = false;
}

CVOutlineRow *CVRootRow::rowAtPoint(const QPointF &point)
{
    CVOutlineRow *row = CVOutlineRow::rowAtPoint(point);
    return row == this ? nullptr : row;
}
