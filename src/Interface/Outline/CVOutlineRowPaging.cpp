// Measuring a row with page breaking: on screen the single 1e8-point band
// never breaks anything; the printing view's bands end on line boundaries.
#include "Interface/Outline/CVOutlineRow.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVPageRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Platform/Text/TextContainer.h"

namespace {
// Height lent to a band while a row is measured in it, so the first pass lays the row out uncut
// and the loop below can then decide where the real end falls.
constexpr double MeasuringBandHeight = 1e9;
constexpr int MaximumBreakRounds = 10000;
// Doubles as a mark: an empty container found at exactly this height has already had its room
// extended and gets no successor.
constexpr double UnbreakableLineHeight = 1000000;
} // namespace

// Lays the row out in an enlarged band, pulls the band's real end up to a line boundary, lays out
// again and repeats in the next band until the rest of the row fits. The last band handled must
// get a real height back, or later rows would be measured against the enlarged one.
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
        // With a band at 0 and a real height of 700, a row whose data and note end at 690 stops
        // here, while one ending at 720 needs a break at or above 700.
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
        // A break inside the note concerns the note alone. The columns are asked when the note
        // left the end where it was, or when the break lies above the note.
        if (!moved || beforeNote) {
            for (int i = int(columns.size()) - 1; i >= 0; --i) {
                CVTableColumn *column = columns[size_t(i)].get();
                CVOutlineViewCellProtocol *cell = cellForColumn(column);
                if (!cell)
                    continue;
                const double answer = cell->adjustPageBreakPositionInRectSkipTail(end, dataCellFrameInColumn(column),
                                                                                 beforeNote && cell == tallest);
                // An end that suits one column may cut a line in another, so a lowered end goes
                // back to all of them. Each accepted answer is strictly smaller, which keeps the
                // loop moving towards an end.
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
        // An end at or above the band's top would leave an empty band, so the band keeps its real
        // height then.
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

// Text cut by a band's end goes on in a container for the next band; a single
// line taller than a whole band gets one very tall container and is not cut.
void CVOutlineRow::cellDidCompleteLayoutForTextContainerAtEnd(CVLiveTextFieldCell *cell, platform::TextContainer *,
                                                              bool atEnd)
{
    CVOutlineView *view = outlineView();
    platform::LayoutManager *manager = cell ? cell->layoutManager() : nullptr;
    if (atEnd || !view || !manager || manager->textContainers().empty())
        return;
    const bool isNote = shouldDrawInlineNote() && static_cast<CVOutlineViewCellProtocol *>(cell) == noteCell();
    const double top = yPositionForComponent(isNote ? CVOutlineRowNoteComponentIndex : CVOutlineRowDataComponentIndex);
    // Containers stack from the component's top: with a top at 650 and one container of 50, the
    // bottom is 700, where the next band is sought.
    const double bottom = ext::totalHeightOfTextContainers(manager) + top;
    platform::TextContainer *last = manager->textContainers().back().get();
    const QSizeF size = last->containerSize();
    CVPageRow *band = view->pageRowContainingYPositionCreateIfNecessary(bottom - size.height(), true);
    if (!band)
        return;
    if (manager->glyphRangeForTextContainer(last).length == 0) {
        // An empty container as tall as its band means that the next line fits no band of this
        // height. A shorter empty one merely lacked room, and its text goes on in the next band.
        if (size.height() == band->height()) {
            last->setContainerSize(QSizeF(size.width(), UnbreakableLineHeight));
            return;
        }
        if (size.height() == UnbreakableLineHeight)
            return;
    }
    CVPageRow *next = view->pageRowContainingYPositionCreateIfNecessary(bottom, true);
    if (!next)
        return;
    const double width = manager->textContainers().front()->containerSize().width();
    const bool layingOut = m_isLayingOut;
    m_isLayingOut = true;
    manager->addTextContainer(platform::make<platform::TextContainer>(QSizeF(width, next->maxYPosition() - bottom)));
    m_isLayingOut = layingOut;
}
