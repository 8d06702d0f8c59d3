// The view's side of the expansion animation.
#include "Interface/Outline/CVOutlineView.h"

#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVItemExpansionSwoopView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Interface/Outline/CVTableColumn.h"

#include <QGuiApplication>

#include <cmath>

namespace {

constexpr double Duration = 0.15;
constexpr double SlowDuration = 5.0; // with Shift held, to watch it

} // namespace

// Lays a swoop view over the outline and moves each visible child's cells between the parent's
// frame and their own, out when expanding and back when collapsing. A null row, the root row or a
// row with no children in the visible rect gets no animation.
void CVOutlineView::beginExpansionAnimationForRowResultExpanded(CVOutlineRow *row, bool expanded)
{
    // Comes before the early returns: m_expansionAnimation holds one animation, so a running one
    // is finished even when no new one starts.
    terminateExpansionAnimation();
    if (!row || row->isRootRow())
        return;
    const double duration = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? SlowDuration : Duration;
    std::vector<CVOutlineRow *> rows;
    // Children outside the visible rect are not collected, so they get no cells in the swoop.
    appendChildrenOfRowDrawingInRectToArray(row, visibleRect(), rows);
    if (rows.empty())
        return;
    // Measure the children and then the row itself before any frame is read below, since those
    // frames become the start and end points of the moves.
    for (CVOutlineRow *child : rows)
        ensureRowMeasured(child);
    ensureRowMeasured(row);

    const QRectF own = row->selectionFrameIncludingChildren(false);
    const QRectF full = row->selectionFrameIncludingChildren(true);
    // Spans the full width of the view but only the height of the row with its children; an open
    // editor's frame is joined in so that it also lies within the content.
    QRectF frame(bounds().x(), full.y(), bounds().width(), full.height());
    const bool editing = isEditing() && editingRow();
    if (editing)
        frame |= editorSelectionFrame();

    auto *swoop = new CVItemExpansionSwoopView(this);
    swoop->setGeometry(rect());
    const QRectF visible = visibleRect();
    const double scale = pointScale();
    // Shifts by the scaled visible origin: with scale 2 and a visible top of 100 the offset is
    // -200, so content y 150 lands at 150 * 2 - 200 = 100.
    swoop->setContentTransform(-visible.topLeft() * scale, scale);
    swoop->setContentFrame(frame);
    // The Ref keeps the row alive for as long as the animation is stored.
    m_expansionAnimation = ExpansionAnimation{platform::Ref<CVOutlineRow>(row), swoop, row->yPosition(), 0};

    // The selection frame grows from the row to the row with its children, or back.
    platform::Ref<CVRowSelectionCell> moving;
    if (editing) {
        auto still = platform::make<CVRowSelectionCell>(QString());
        still->setFillAlpha(0);
        still->setBottomStyle(0);
        swoop->addCellIfAbsentParameter(still.get(), editorSelectionFrame(), 1);
        // An invisible cell carries the growth while the editor stands still.
        moving = platform::make<CVRowSelectionCell>(QString());
        moving->setBottomStyle(-1);
    } else {
        moving = platform::make<CVRowSelectionCell>(QString());
        moving->setFillAlpha(0);
        moving->setBottomStyle(0);
    }
    swoop->addCellIfAbsentParameter(moving.get(), expanded ? own : full, 1);
    swoop->moveCellToFrame(moving.get(), expanded ? full : own, duration, VASwoopView::EaseInOutMotion);
    // _expansionAnimationDeltaY() reads this cell's height to follow the progress, so it must be
    // the moving cell, not the still one around the editor.
    swoop->setSelectionCell(moving.get());

    CVTableColumn *noteColumn = noteTextColumn();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CVOutlineRow *child = *it;
        for (const auto &column : tableColumns()) {
            CVOutlineViewCellProtocol *cell = child->cellForColumn(column.get());
            if (!cell)
                continue;
            const QRectF parentFrame = row->dataCellFrameInColumn(column.get());
            const QRectF childFrame = child->dataCellFrameInColumn(column.get());
            // Frame and parameter run together. Expanding goes from the parent's frame at 0 to the
            // child's at 1; collapsing runs the same path backwards. Both frames belong to the
            // same column, so a cell stays with its column.
            swoop->addCellIfAbsentParameter(cell, expanded ? parentFrame : childFrame, expanded ? 0 : 1);
            swoop->moveCellToFrame(cell, expanded ? childFrame : parentFrame, duration, VASwoopView::EaseInOutMotion);
            swoop->moveCellToParameter(cell, expanded ? 1 : 0, duration, VASwoopView::EaseInOutMotion);
        }
        if (child->shouldDrawInlineNote() && noteColumn) {
            if (CVOutlineViewCellProtocol *note = child->noteCell()) {
                const QRectF parentFrame = row->noteFrame(this);
                const QRectF childFrame = child->noteFrame(this);
                swoop->addCellIfAbsentParameter(note, expanded ? parentFrame : childFrame, expanded ? 0 : 1);
                swoop->moveCellToFrame(note, expanded ? childFrame : parentFrame, duration, VASwoopView::EaseInOutMotion);
                swoop->moveCellToParameter(note, expanded ? 1 : 0, duration, VASwoopView::EaseInOutMotion);
            }
        }
    }
    if (!editing) {
        // The tab over an expanded parent, standing still.
        auto tab = platform::make<CVRowSelectionCell>(QString());
        tab->setFillAlpha(_drawsAsFirstResponder() ? 0.2f : 0.6f);
        tab->setBottomStyle(row->isExpanded() ? 1 : 0);
        swoop->addCellIfAbsentParameter(tab.get(), own, 1);
    }
    // The row's own topic is drawn by the swoop, not by the view's pass that
    // would show its title again after an edit ended (a click on the handle
    // ends one): only the cell still under the field editor hides its title.
    if (auto *topic = dynamic_cast<CVOutlineCell *>(row->cellForColumn(outlineColumn())))
        topic->setShouldDrawTitle(!(editing && editingRow() == row && editingColumn() == outlineColumn()));
    // The parent's own cells are added at parameter 1 and given no move, so they stay in place
    // while the children travel.
    for (const auto &column : tableColumns())
        if (CVOutlineViewCellProtocol *cell = row->cellForColumn(column.get()))
            swoop->addCellIfAbsentParameter(cell, row->dataCellFrameInColumn(column.get()), 1);
    if (row->shouldDrawInlineNote())
        if (CVOutlineViewCellProtocol *note = row->noteCell())
            swoop->addCellIfAbsent(note, row->noteFrame(this));
    swoop->show();
    swoop->raise();
    setNeedsDisplay();
}

// Does nothing without a running animation, so it can be called at any time before a new one
// starts.
void CVOutlineView::terminateExpansionAnimation()
{
    if (!m_expansionAnimation)
        return;
    // Work on a copy and clear the member first: the copy's Ref holds the row while the cells
    // finish, and a nested call finds no animation and returns.
    ExpansionAnimation animation = *m_expansionAnimation;
    m_expansionAnimation.reset();
    if (auto *swoop = qobject_cast<CVItemExpansionSwoopView *>(animation.view)) {
        swoop->finishCells();
        swoop->hide();
        // Deletion waits for the event loop, so a call arriving from one of the swoop's own events
        // does not destroy it while it is still running.
        swoop->deleteLater();
    }
    setNeedsDisplay();
}

// Gives the height still missing from, or left over above, the row's final selection frame. With
// 20 for the row alone and 80 with children, an expanded row goes from 20 - 80 = -60 up to 0, and
// a collapsed one from 80 - 20 = 60 down to 0.
double CVOutlineView::_expansionAnimationDeltaY() const
{
    if (!m_expansionAnimation)
        return 0;
    const ExpansionAnimation &animation = *m_expansionAnimation;
    auto *swoop = qobject_cast<CVItemExpansionSwoopView *>(animation.view);
    // Without a swoop or a selection cell there is no height to read, so the stored value is used.
    if (!swoop || !swoop->selectionCell())
        return animation.deltaY;
    const double current = swoop->frameOfCell(swoop->selectionCell()).height();
    CVOutlineRow *row = animation.row.get();
    return std::rint(current - row->selectionFrameIncludingChildren(row->isExpanded()).height());
}
