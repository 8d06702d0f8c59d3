// Measuring a row with page breaking: on screen the single 1e8-point band
// never breaks anything; the printing view's bands end on line boundaries.
#include "Interface/Outline/CVOutlineRow.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVPageRow.h"
#include "Interface/Outline/CVTableColumn.h"

namespace {
constexpr double MeasuringBandHeight = 1e9;
constexpr int MaximumBreakRounds = 10000;
} // namespace

void CVOutlineRow::_layoutDataAndNoteCells(CVOutlineView *view)
{
    if (!m_parent) {
        m_isDataAndNoteHeightValid = true;
        return;
    }
    const double rowY = yPosition();
    CVPageRow *band = view->pageRowContainingYPositionCreateIfNecessary(rowY, true);
    if (!band) {
        _layoutDataAndNoteCellsWithoutBreaking(view);
        return;
    }
    double real = band->height();
    band->setHeight(MeasuringBandHeight);
    CVOutlineViewCellProtocol *tallest = nullptr;
    _layoutDataAndNoteCellsWithoutBreaking(view, &tallest);
    const auto &columns = view->tableColumns();
    for (int round = 0; round < MaximumBreakRounds; ++round) {
        if (band->yPosition() + real >= yPositionForComponent(CVOutlineRowChildrenPreGapComponentIndex))
            break;
        double end = band->yPosition() + real;
        bool beforeNote = false;
        bool moved = false;
        if (shouldDrawInlineNote()) {
            if (CVOutlineViewCellProtocol *note = noteCell()) {
                const QRectF frame = noteFrame(view);
                const double answer = note->adjustPageBreakPositionInRectSkipTail(end, frame, false);
                moved = answer != end;
                end = std::min(end, answer);
                beforeNote = frame.height() > 0 && end <= frame.top();
            }
        }
        if (!moved || beforeNote) {
            for (int i = int(columns.size()) - 1; i >= 0; --i) {
                CVTableColumn *column = columns[size_t(i)].get();
                CVOutlineViewCellProtocol *cell = cellForColumn(column);
                if (!cell)
                    continue;
                const double answer = cell->adjustPageBreakPositionInRectSkipTail(end, dataCellFrameInColumn(column),
                                                                                 beforeNote && cell == tallest);
                if (answer < end) {
                    end = answer;
                    if (columns.size() >= 2)
                        i = int(columns.size()); // ask every column again
                }
            }
        }
        // Nothing of the data fits: the whole row, pre gap included, goes on.
        if (end <= yPositionForComponent(CVOutlineRowDataComponentIndex) && rowY >= band->yPosition())
            end = rowY;
        const double height = end > band->yPosition() ? end - band->yPosition() : real;
        band->setHeight(height);
        _layoutDataAndNoteCellsWithoutBreaking(view, &tallest);
        if (view->currentPageRow() == band) {
            real = band->height();
            break;
        }
        band = view->currentPageRow();
        real = band->height();
        band->setHeight(MeasuringBandHeight);
    }
    band->setHeight(real);
}
