#pragma once

#include "Varn/AppKit/VASwoopView.h"

class CVOutlineView;

// The swoop of a row's children out of (or back into) the row: cells fade by
// their parameter, the selection frame grows or shrinks, and the outline view
// below follows the moving frame.
class CVItemExpansionSwoopView : public VASwoopView {
    Q_OBJECT
public:
    explicit CVItemExpansionSwoopView(CVOutlineView *outlineView);
    ~CVItemExpansionSwoopView() override;

    Cell *selectionCell() const { return m_selectionCell.get(); }
    void setSelectionCell(Cell *cell) { m_selectionCell = platform::Ref<Cell>(cell); }
    // Every cell back at full opacity (the animation is over).
    void finishCells();

protected:
    void drawCellWithFrameParameter(QPainter *painter, Cell *cell, const QRectF &frame,
                                    std::optional<double> parameter) override;
    void cellsFinished(const std::vector<Cell *> &cells) override;
    void didMove() override;
    void setNeedsDisplayInContentRect(const QRectF &rect) override;

private:
    CVOutlineView *m_outlineView;
    platform::Ref<Cell> m_selectionCell;
};
