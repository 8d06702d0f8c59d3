// The header's shelf of document styles: the column titles' style and one
// chit per level, at the right end of the outline column's title.
#include "Interface/Outline/CVHeaderView.h"

#include "Editing/CVRowStylesCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"

#include <QPainter>

void CVHeaderView::reloadData()
{
    m_styleSelections.clear();
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView ? m_outlineView->dataSource() : nullptr;
    if (dataSource) {
        const CVSelection title = dataSource->outlineViewCreateColumnTitleSelection(m_outlineView);
        if (!title.isEmpty())
            m_styleSelections.append(title);
        if (CVRootRow *root = m_outlineView->rootRow()) {
            const unsigned depth = dataSource->outlineViewStyleDepthForItem(m_outlineView, root->item());
            for (unsigned d = 1; d < depth; ++d)
                m_styleSelections.append(CVSelection(root->item(), int(d)));
        }
    }
    update();
}

bool CVHeaderView::_rowStylesVisible() const
{
    return m_outlineView && (m_outlineView->shouldShowRowStyles() || m_outlineView->isDraggingStyleDestination());
}

QRectF CVHeaderView::configureStylesCell() const
{
    CVTableColumn *outline = m_outlineView ? m_outlineView->outlineColumn() : nullptr;
    if (!outline)
        return QRectF();
    CVRowStylesCell::sharedStylesCell()->setSelections(m_styleSelections);
    return CVRowStylesCell::stylesRectForBoundsStyleCount(headerCellFrameForTableColumn(outline),
                                                         int(m_styleSelections.size()));
}

void CVHeaderView::_drawStylesShelf(QPainter *painter, QRectF rect)
{
    if (!_rowStylesVisible() || m_styleSelections.isEmpty())
        return;
    const QRectF styles = configureStylesCell();
    // The same band the outline view tints below, continued over the titles.
    const QRectF shelf = m_outlineView->rowStylesShelfRectForRect(QRectF(rect.x(), headerBounds().y(), rect.width(),
                                                                         headerBounds().height()));
    if (shelf.isEmpty() || styles.isEmpty())
        return;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(shelf, QColor(0, 0, 0, int(0.1 * 255 + 0.5)));
    painter->restore();
    CVOVDrawStyleShelfBorders(painter, shelf);
    CVRowStylesCell::sharedStylesCell()->drawStripInHost(painter, styles, m_outlineView,
                                                         hasFocus() || m_outlineView->hasFocus());
}

bool CVHeaderView::_mouseDownInStyles(const platform::Event &event)
{
    if (!_rowStylesVisible())
        return false;
    const QRectF styles = configureStylesCell();
    if (!styles.contains(event.location))
        return false;
    CVRowStylesCell *cell = CVRowStylesCell::sharedStylesCell();
    if (cell->shouldTrackMouseFromPoint(event.location, styles) == 0)
        cell->trackMouseInHostCellFrame(event, m_outlineView, styles);
    update();
    return true;
}
