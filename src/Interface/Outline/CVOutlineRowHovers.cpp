// What the pointer means over a row: the indentation, the gap above it, a
// cell (which may make its own hover) or nothing yet.
#include "Interface/Outline/CVOutlineRow.h"

#include "Extensions/Views/CVHover.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"

#include <algorithm>

// Regions are tried in order and the first match wins. The result is null only when no view can be
// found; a null column skips the cell tests and ends at the one-point hover.
platform::Ref<CVHover> CVOutlineRow::createHoverForPointColumn(const QPointF &point, CVTableColumn *column)
{
    CVOutlineView *view = column ? column->outlineView() : outlineView();
    if (!view)
        return nullptr;
    // Must come first: the frames and heights read below depend on the row having been measured.
    view->ensureRowMeasured(this);
    const auto hoverOver = [&](const QRectF &rect) { return CVHover::create(this, 0, view, rect); };
    QRectF frame;
    CVOutlineViewCellProtocol *cell = nullptr;
    if (column && column == view->noteTextColumn()) {
        frame = noteFrame(view);
        cell = noteCell();
        // The indentation in front of the note.
        if (point.x() < frame.x())
            return hoverOver(QRectF(column->xPosition(), frame.y(), frame.x() - column->xPosition(), frame.height()));
    } else {
        // With the column at x 20 and an indentation of 30, points left of 50 match. The strip's
        // height sums components 0 to 6, so it includes the children's height.
        if (column && column == view->outlineColumn() && point.x() < column->xPosition() + indentation())
            return hoverOver(QRectF(column->xPosition(), yPosition(), indentation(), heightForAllComponents()));
        const auto &columns = view->tableColumns();
        // A column the view doesn't list gets no cell, so `frame` stays empty.
        const bool shown = column && std::any_of(columns.begin(), columns.end(),
                                                 [column](const auto &candidate) { return candidate.get() == column; });
        if (shown && (cell = cellForColumn(column))) {
            frame = dataCellFrameInColumn(column);
            const double preGap = storedHeight(CVOutlineRowPreGapComponentIndex);
            // The gap belongs to the row, not to one column, so its hover spans the view's full
            // width.
            if (point.y() < frame.y() && preGap > 0) {
                const QRectF bounds = view->bounds();
                return hoverOver(QRectF(bounds.x(), yPosition(), bounds.width(), preGap));
            }
        }
    }
    if (cell && frame.contains(point)) {
        // The cell answers first; if it returns null, its whole frame becomes one plain hover.
        if (platform::Ref<CVHover> own = cell->createHoverForPointInRectOfView(point, frame, view))
            return own;
        return hoverOver(frame);
    }
    // Ask again at the next move.
    return hoverOver(QRectF(point, QSizeF(1, 1)));
}
