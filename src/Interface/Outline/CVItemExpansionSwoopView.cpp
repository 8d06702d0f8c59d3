/*
 * Paints the cells of a row expansion with the opacity that their parameter gives, and keeps the
 * outline view repainted as the frame moves. Cells that can animate also get that number as their
 * animation parameter, and cellsFinished puts them back to 1. When the movement is over, didMove
 * ends the animation by a deferred call.
 */
#include "Interface/Outline/CVItemExpansionSwoopView.h"

#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRowSelectionCell.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

CVItemExpansionSwoopView::CVItemExpansionSwoopView(CVOutlineView *outlineView)
    : VASwoopView(outlineView), m_outlineView(outlineView)
{
}

CVItemExpansionSwoopView::~CVItemExpansionSwoopView() = default;

void CVItemExpansionSwoopView::drawCellWithFrameParameter(QPainter *painter, Cell *cell, const QRectF &frame,
                                                          std::optional<double> parameter)
{
    // Without a parameter the cell is drawn opaque, and its animation parameter is left as it is.
    const double alpha = parameter.value_or(1);
    painter->save();
    painter->setOpacity(alpha);
    if (auto *selection = dynamic_cast<CVRowSelectionCell *>(cell)) {
        selection->drawWithFrameInView(painter, frame, m_outlineView);
    } else if (auto *outlineCell = dynamic_cast<CVOutlineViewCellProtocol *>(cell)) {
        if (parameter && (outlineCell->optionalMessages() & CVOutlineViewCellProtocol::Animates))
            outlineCell->setAnimationParameter(alpha);
        outlineCell->drawWithFrameInViewRowColumn(painter, frame, this, nullptr, nullptr);
    }
    painter->restore();
}

void CVItemExpansionSwoopView::cellsFinished(const std::vector<Cell *> &cells)
{
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (auto *outlineCell = dynamic_cast<CVOutlineViewCellProtocol *>(*it))
            if (outlineCell->optionalMessages() & CVOutlineViewCellProtocol::Animates)
                outlineCell->setAnimationParameter(1);
}

void CVItemExpansionSwoopView::finishCells()
{
    cellsFinished(cells());
}

void CVItemExpansionSwoopView::didMove()
{
    // Not from inside our own tick: ending the animation removes this view.
    QPointer<CVOutlineView> view(m_outlineView);
    QPointer<CVItemExpansionSwoopView> self(this);
    QTimer::singleShot(0, m_outlineView, [view, self] {
        // By the time the call runs, either view may be gone or another animation may have begun;
        // only the one that still belongs to this view is ended.
        if (view && self && view->expansionAnimation() && view->expansionAnimation()->view == self.data())
            view->terminateExpansionAnimation();
    });
}

void CVItemExpansionSwoopView::setNeedsDisplayInContentRect(const QRectF &rect)
{
    VASwoopView::setNeedsDisplayInContentRect(rect);
    // The rows below follow the moving frame.
    const QRectF visible = m_outlineView->visibleRect();
    const double top = contentFrame().y();
    // A frame below the visible part gives a height of 0, not a negative one.
    m_outlineView->setNeedsDisplayInRect(QRectF(visible.x(), top, visible.width(), std::max(0.0, visible.bottom() - top)));
}
