// The header's shelf of document styles: the column titles' style and one
// chit per level, at the right end of the outline column's title.
#include "Interface/Outline/CVHeaderView.h"

#include "Editing/CVOutlineViewCellHost.h"
#include "Editing/CVRowStylesCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"

#include "Varn/Style/VSStyle.h"

#include <QPainter>

#include <utility>

// The outline view as the name bubble of the shelf sees it: points are the
// header's, the styles and their names the view's.
class CVHeaderView::ShelfHost : public CVOutlineViewCellHost {
public:
    explicit ShelfHost(CVHeaderView *header) : m_header(header) {}
    QWidget *outlineViewWidget() override { return m_header; }
    double leftMarginWidth() const override { return 0; }
    // The header counts as a single page row, so the answer is its bottom edge whatever position
    // is asked about.
    double maxYPositionOfPageRowContainingYPosition(double) override { return m_header->headerBounds().bottom(); }
    VSStyle *styleForItemDepth(CVItem *item, int depth) override
    {
        CVOutlineView *view = m_header->outlineView();
        return view ? view->styleForItemDepth(item, depth) : nullptr;
    }
    void updateSelectionRelativeStyleNames(const CVSelection &selection) override
    {
        if (CVOutlineView *view = m_header->outlineView())
            view->updateSelectionRelativeStyleNames(selection);
    }
    QPointF widgetPointForCellPoint(QPointF point) const override { return m_header->pointToWidget(point); }

private:
    // A plain pointer back to the owner; a counted one would keep header and host alive through
    // each other.
    CVHeaderView *m_header; // owns this
};

// Made on first use and kept. The cast is needed because this method is const while the host gives
// the header out as a changeable widget.
CVOutlineViewCellHost *CVHeaderView::_shelfHost() const
{
    if (!m_shelfHost)
        m_shelfHost = std::make_shared<ShelfHost>(const_cast<CVHeaderView *>(this));
    return m_shelfHost.get();
}

// Rebuilds the list of chits and the styles listened to. The old listeners have to go first, as
// m_shelfStyles is the record of where this header is registered.
void CVHeaderView::reloadData()
{
    _stopListeningToStyles();
    m_styleSelections.clear();
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView ? m_outlineView->dataSource() : nullptr;
    if (dataSource) {
        const CVSelection title = dataSource->outlineViewCreateColumnTitleSelection(m_outlineView);
        if (!title.isEmpty())
            m_styleSelections.append(title);
        if (CVRootRow *root = m_outlineView->rootRow()) {
            const unsigned depth = dataSource->outlineViewStyleDepthForItem(m_outlineView, root->item());
            // Levels start at 1 and stop short of depth: a depth of 4 adds levels 1, 2 and 3,
            // which with the title's selection makes four chits.
            for (unsigned d = 1; d < depth; ++d)
                m_styleSelections.append(CVSelection(root->item(), int(d)));
        }
    }
    for (const CVSelection &selection : std::as_const(m_styleSelections)) {
        if (VSStyle *style = m_outlineView->styleForSelection(selection)) {
            style->addListener(this);
            // One entry is kept per addListener call, even if two selections share a style, so
            // _stopListeningToStyles makes a matching number of removals. A selection without a
            // style has a chit but no entry, so indexes in the two lists may differ.
            m_shelfStyles.emplace_back(style);
        }
    }
    update();
}

void CVHeaderView::_stopListeningToStyles()
{
    for (const auto &style : m_shelfStyles)
        style->removeListener(this);
    m_shelfStyles.clear();
}

void CVHeaderView::styleWillChangeInstigator(VSStyle *, VSStyle *) {}

void CVHeaderView::styleDidChange(VSStyle *style, const VSStyleChange &)
{
    // The titles show the first style (their background and the titles' own
    // look) whether or not the shelf does.
    if (_rowStylesVisible() || (!m_shelfStyles.empty() && m_shelfStyles.front().get() == style))
        update();
}

// Shows the name bubble for the chit under the pointer and returns whether there is one. A hidden
// shelf gives an empty rectangle that contains no point, so it ends in the same clearing path as a
// pointer between chits.
bool CVHeaderView::_updateShelfBubble(QPointF pixels)
{
    const QPointF point = pointFromWidget(pixels);
    const QRectF styles = _rowStylesVisible() && !m_styleSelections.isEmpty() ? configureStylesCell() : QRectF();
    const CVSelection chit = styles.contains(point)
                                 ? CVRowStylesCell::sharedStylesCell()->selectionForDragLocation(point, styles)
                                 : CVSelection();
    const qsizetype index = chit.isEmpty() ? -1 : m_styleSelections.indexOf(chit);
    if (index < 0) {
        _clearShelfBubble();
        return false;
    }
    CVRowStylesCell::updateDragIndicator(point, styles, _shelfHost(), m_styleSelections, int(index));
    m_showingBubble = true;
    return true;
}

void CVHeaderView::_clearShelfBubble()
{
    // The bubble belongs to the shared cell, so it is taken down just when this header put it up;
    // otherwise a plain mouse move here could remove one shown by another view.
    if (!m_showingBubble)
        return;
    m_showingBubble = false;
    CVRowStylesCell::clearDragIndicator();
}

bool CVHeaderView::_rowStylesVisible() const
{
    return m_outlineView && (m_outlineView->shouldShowRowStyles() || m_outlineView->isDraggingStyleDestination());
}

// Besides working out the rectangle, this loads the header's selections into the cell, which is
// shared and may hold another user's. Call it before using the cell for drawing, tracking or
// hit-testing. Without an outline column the rectangle is empty and the cell is left untouched.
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
    // The band takes its horizontal extent from the rectangle being drawn but the full height of
    // the header, so a partial repaint still gets the whole height.
    const QRectF styles = configureStylesCell();
    // The same band the outline view tints below, continued over the titles.
    const QRectF shelf = m_outlineView->rowStylesShelfRectForRect(QRectF(rect.x(), headerBounds().y(), rect.width(),
                                                                         headerBounds().height()));
    if (shelf.isEmpty() || styles.isEmpty())
        return;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The alpha comes to 26 of 255, a tenth rounded to the nearest step. The save and restore keep
    // the composition mode from reaching the borders and chits drawn next.
    painter->fillRect(shelf, QColor(0, 0, 0, int(0.1 * 255 + 0.5)));
    painter->restore();
    CVOVDrawStyleShelfBorders(painter, shelf);
    CVRowStylesCell::sharedStylesCell()->drawStripInHost(painter, styles, m_outlineView,
                                                         hasFocus() || m_outlineView->hasFocus());
}

// Returns true when the press falls inside the strip, which makes mouseDown stop before it hides
// the shelf or touches the selection.
bool CVHeaderView::_mouseDownInStyles(const platform::Event &event)
{
    if (!_rowStylesVisible())
        return false;
    const QRectF styles = configureStylesCell();
    if (!styles.contains(event.location))
        return false;
    CVRowStylesCell *cell = CVRowStylesCell::sharedStylesCell();
    // The press counts as taken whether or not the cell goes on to track it.
    if (cell->shouldTrackMouseFromPoint(event.location, styles) == 0)
        cell->trackMouseInHostCellFrame(event, m_outlineView, styles);
    update();
    return true;
}
