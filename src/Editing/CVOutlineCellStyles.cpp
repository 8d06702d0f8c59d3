// The topic cell's part of the style shelf: the row's chits, their clicks and
// drags, the name bubble and style drops.
#include "Editing/CVOutlineCell.h"

#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Editing/CVRowStylesCell.h"
#include "Extensions/Views/CVHover.h"
#include "Model/CVItem.h"

#include <QWidget>

// Makes one selection for each style level of the row's item: a depth of 3 gives indexes 0, 1 and
// 2. The position in the list equals the style index, which the hover and drag code use to name a
// chit. Without a view, row or item the list is empty.
QList<CVSelection> CVOutlineCell::_createStyleSelections(CVOutlineViewCellHost *view) const
{
    QList<CVSelection> selections;
    CVItem *item = m_row ? m_row->item() : nullptr;
    if (!view || !item)
        return selections;
    const int depth = view->styleDepthForItem(item);
    for (int i = 0; i < depth; ++i)
        selections.append(CVSelection(item, i));
    return selections;
}

QRectF CVOutlineCell::_stylesRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const
{
    // The same depth that _createStyleSelections counts, so the strip has room for as many chits
    // as there are selections.
    const int count = m_row && view ? view->styleDepthForItem(m_row->item()) : 0;
    return CVRowStylesCell::stylesRectForBoundsStyleCount(bounds, count);
}

platform::Ref<CVHover> CVOutlineCell::createRowStylesHoverForPointInViewCellFrame(QPointF point,
                                                                                  CVOutlineViewCellHost *view,
                                                                                  QRectF frame)
{
    const QList<CVSelection> selections = _createStyleSelections(view);
    const QRectF styles = _stylesRectForBoundsInView(frame, view);
    CVRowStylesCell *chits = CVRowStylesCell::sharedStylesCell();
    // The styles cell is shared, so it may still hold another row's selections. They must be set
    // before it is asked about a point or told to draw.
    chits->setSelections(selections);
    const CVSelection nearest = chits->selectionForDragLocation(point, styles);
    // The index is -1 when the nearest selection is not one of this row's, as when the row has no
    // chits; the indicator is then cleared.
    const int index = int(selections.indexOf(nearest));
    if (index >= 0)
        CVRowStylesCell::updateDragIndicator(point, styles, view, selections, index);
    else
        CVRowStylesCell::clearDragIndicator();
    // The hover lasts only while the pointer stays on one chit (or one point between
    // chits): a hover over the whole cell would keep the bubble armed for the chit
    // where the pointer came in, whichever chit it comes to rest on.
    const CVRowStylesCell::Hit exact = chits->calculateHitFromPoint(point, styles, false);
    // On a chit the hover area is one chit wide and as tall as the strip; elsewhere it is a square
    // of one point at the pointer.
    const QRectF valid = exact.index >= 0
                             ? QRectF(exact.origin, QSizeF(CVRowStylesCell::chitSide(), styles.height()))
                             : QRectF(point, QSizeF(1, 1));
    platform::Ref<CVHover> hover = CVHover::create(this, StylesArea, view->outlineViewWidget(), valid);
    hover->setAvoidRedrawOnInvalidate(true);
    return hover;
}

CVSelection CVOutlineCell::selectionForDragLocationInViewFrame(QPointF point, CVOutlineViewCellHost *view, QRectF frame)
{
    const QList<CVSelection> selections = _createStyleSelections(view);
    const QRectF styles = _stylesRectForBoundsInView(frame, view);
    // A margin of 4 points lets a drop just beside the strip still count: a strip from x 100 to
    // 130 accepts 96 to 134.
    if (styles.adjusted(-4, -4, 4, 4).contains(point)) {
        CVRowStylesCell *chits = CVRowStylesCell::sharedStylesCell();
        chits->setSelections(selections);
        const CVSelection nearest = chits->selectionForDragLocation(point, styles);
        const int index = int(selections.indexOf(nearest));
        if (index >= 0) {
            CVRowStylesCell::updateDragIndicator(point, styles, view, selections, index);
            return nearest;
        }
    }
    // Reached when the point is off the strip or no chit matches. The indicator from an earlier
    // drag position must go, since the drop now concerns the whole row, as style index 0.
    CVRowStylesCell::clearDragIndicator();
    return CVSelection(m_row ? m_row->item() : nullptr, 0);
}

void CVOutlineCell::_drawRowStylesInView(QPainter *painter, QRectF frame, CVOutlineViewCellHost *view)
{
    CVRowStylesCell *chits = CVRowStylesCell::sharedStylesCell();
    chits->setSelections(_createStyleSelections(view));
    // Without a view there is no widget, and the strip is drawn as not focused.
    QWidget *widget = view ? view->outlineViewWidget() : nullptr;
    chits->drawStripInHost(painter, _stylesRectForBoundsInView(frame, view), view, widget && widget->hasFocus());
}
