// Layout of the outline view: the coalesced pass, the view's height, column
// placement and fitting, printing widths and the vertical page bands.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVColumnDragState.h"
#include "Interface/Outline/CVPaperMeasuring.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVPageRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVItemStyleAttributes.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSEnumStyleAttribute.h"

#include <cmath>

using platform::Ref;

// Requests collapse into one pass: needsLayout stays set until layoutCells clears it, and until
// then further calls return at once. Requests made during a pass are dropped, so a pass cannot
// order its own successor.
void CVOutlineView::scheduleLayout()
{
    if (m_flags.needsLayout || m_inLayoutPass)
        return;
    m_flags.needsLayout = true;
    m_layoutCall->schedule();
}

// For callers that need current geometry now, such as mouseDown before its hit test: runs the
// pending pass instead of waiting for the deferred call. During a live resize with
// shouldUseLiveResizing the pass is held back, needsLayout stays set and only the field editor
// follows.
void CVOutlineView::layoutCellsIfNecessary()
{
    if (m_flags.shouldUseLiveResizing && m_flags.isInLiveResize) {
        if (m_flags.isEditing)
            _updateFieldEditorFrame();
        return;
    }
    if (m_flags.needsLayout && !m_inLayoutPass)
        layoutCells();
}

namespace CVPaperMeasuring {

namespace {
void (*g_betweenRows)() = nullptr;
} // namespace

// One function serves the whole program: a new one replaces the last, and null switches the hook
// off.
void setBetweenRows(void (*work)())
{
    g_betweenRows = work;
}

// layoutCells calls this after each row it measures for paper, which gives other work a turn in a
// long pass. That work runs inside the layout pass, where scheduleLayout has no effect.
void betweenRows()
{
    if (g_betweenRows)
        g_betweenRows();
}

} // namespace CVPaperMeasuring

// The order matters: tiling, cleaning the selection, sorting, row structure, measuring, and then
// the view's height from what was measured. m_inLayoutPass is set meanwhile, so every exit after
// that point must clear both it and needsLayout, or later requests would be ignored.
void CVOutlineView::layoutCells()
{
    // This pass does the work of the deferred call, so a call still waiting must not run a second
    // one.
    m_layoutCall->cancel();
    if (!m_rootRow || !m_dataSource) {
        m_flags.needsLayout = false;
        return;
    }
    m_inLayoutPass = true;
    ++m_layoutPasses;
    if (m_flags.needsTile) {
        // The header settles its height before the scroll view arranges its parts around it.
        if (CVHeaderView *header = headerView())
            header->sizeToFit();
        if (m_scrollView)
            m_scrollView->tile();
        m_flags.needsTile = false;
    }
    // Rows hidden or removed since the last pass leave the selection before anything is measured.
    if (m_flags.selectionDirty)
        _cleanSelection();
    if (m_rootRow && m_dataSource)
        m_dataSource->outlineViewSortChildrenOfItemIfNeededRecursively(this, m_rootRow->item(), true);
    // Tested again because sorting runs code of the data source, which can take the root row away.
    if (!m_rootRow) {
        m_inLayoutPass = false;
        m_flags.needsLayout = false;
        return;
    }
    // Holds the root row for the rest of the pass, even if the view lets go of it.
    Ref<CVRootRow> root(m_rootRow.get());
    // A deferred paper layout's owner walks the rows in order, which loads
    // each row's children as it reaches them: rows below the pages it needs
    // are not made at all (100,000 of them took a third of a second).
    if (isDrawingToScreen() || !m_defersPaperMeasuring)
        root->_layoutStructure();
    if (!isDrawingToScreen()) {
        // Bands depend on every row above: measure in order from the top.
        if (!m_defersPaperMeasuring)
            for (CVOutlineRow *row = firstRow(); row; row = row->nextVisibleRow()) {
                _measureOne(row);
                CVPaperMeasuring::betweenRows();
            }
    } else {
        // On screen only the visible rectangle and one such height above and below it are measured
        // now: with 1000 to 1600 visible, that is 400 to 2200. The other rows are left to idle
        // measuring, restarted at the end.
        const QRectF visible = visibleRect();
        _measureRowsIn(visible.top() - visible.height(), visible.bottom() + visible.height());
        // The edited row is measured wherever it lies, because the field editor is placed a few
        // lines below.
        if (CVOutlineRow *editing = editingRow())
            _measureOne(editing);
    }
    _adjustHeight();
    if (m_flags.isEditing)
        _updateFieldEditorFrame();
    root->_setChildrenHeightValid();
    m_flags.needsLayout = false;
    m_inLayoutPass = false;
    // Idle measuring starts over only after both flags are cleared, so a layout requested from
    // then on is no longer dropped by scheduleLayout.
    if (isDrawingToScreen()) {
        m_idleStarted = false;
        _restartIdleMeasuring();
        scheduleIdleMeasuring();
    }
}

void CVOutlineView::forceLayout()
{
    if (m_rootRow)
        m_rootRow->invalidateLayout();
    scheduleLayout();
    setNeedsDisplay();
}

// Asking also stores the widths, so a second call in a row returns false. Callers test it last in
// their condition, so that widths are stored only when a forced layout follows. Adding or removing
// a column counts as a change too.
bool CVOutlineView::_columnWidthsChangedSinceFit()
{
    std::vector<float> widths;
    widths.reserve(m_tableColumns.size());
    for (const auto &column : m_tableColumns)
        widths.push_back(column->width());
    if (widths == m_fittedColumnWidths)
        return false;
    m_fittedColumnWidths = std::move(widths);
    return true;
}

// needsTile is acted on only inside layoutCells, which is why a layout is requested along with it.
void CVOutlineView::scheduleTile()
{
    if (m_flags.needsTile)
        return;
    scheduleLayout();
    m_flags.needsTile = true;
}

void CVOutlineView::_adjustHeight()
{
    setFrameSize(QSizeF(m_frame.width(), _minimumHeight()));
}

// The rows' height plus one point, but at least the scroll view's content height, so that a short
// outline still fills its area: rows of 300 in an area of 500 give 500.
double CVOutlineView::_minimumHeight()
{
    // A side effect callers rely on: the first page band exists once the height has been asked
    // for.
    if (m_pageRows.empty())
        pageRowContainingYPositionCreateIfNecessary(0, true);
    double height = m_rootRow ? m_rootRow->heightForAllComponents() + 1 : 0;
    if (m_scrollView)
        height = std::max(height, m_scrollView->contentSize().height());
    return height;
}

// Places the columns from x 1 with one point between them and returns the x after the last: widths
// of 100 and 50 put the columns at 1 and 102 and return 153.
double CVOutlineView::repositionColumns()
{
    double x = 1;
    for (auto &column : m_tableColumns) {
        // Compared as float, so that the finer digits of the double do not pass for a move.
        if (column->xPosition() != float(x)) {
            // While a column is dragged the others slide to their places.
            if (!m_columnDragState || column.get() == m_columnDragState->draggedColumn())
                column->setXPosition(x);
            else
                m_columnDragState->beginSlidingColumnFinalXPosition(column.get(), x);
        }
        x += double(column->width()) + 1;
    }
    // The records returned by calculatePrintingWidths are not used here; the call is made for the
    // print locations and page breaks it sets on the columns.
    if (m_dataSource && m_dataSource->outlineViewPageWidth(this) > 0) {
        std::vector<CVTableColumn *> columns;
        for (auto &column : m_tableColumns)
            columns.push_back(column.get());
        calculatePrintingWidths(columns, m_dataSource->outlineViewPageWidth(this));
    }
    scheduleLayout();
    return x;
}

namespace {

// Widths are whole points and the content width is not: a fraction over is no overflow.
bool columnsOverflow(double total, double content)
{
    // A content width of 800.4 counts as 801, so a total of 801 fits and 802 overflows. The small
    // subtraction keeps a rounding error such as 800.0000001 from counting as 801.
    return total > std::ceil(content - 1e-6);
}

} // namespace

// Gives the outline column the width the others leave, but not less than its minimum; if the total
// is then too wide, the horizontal scroller comes on.
void CVOutlineView::sizeToFitAutomaticallyStretching(bool stretch)
{
    // Changing the scroller, the frame or the tiling below can lead to another resize and back
    // here; the flag stops that recursion.
    if (m_flags.isSizingToFit)
        return;
    m_flags.isSizingToFit = true;
    const double content = m_scrollView ? m_scrollView->contentSize().width() : m_frame.width();
    // One point before each column and one after the last, the same spacing as in
    // repositionColumns.
    double sum = double(m_tableColumns.size()) + 1;
    for (auto &column : m_tableColumns)
        if (column != m_outlineColumn)
            sum += double(column->width());
    double total = sum;
    if (m_outlineColumn) {
        // With a content width of 800 and two other columns of 100 and 150, sum is 4 + 250 = 254
        // and the outline column gets 546.
        const double width = std::max(content - sum, double(m_outlineColumn->minimumWidth()));
        // Reported as not undoable, so that resizing a window leaves no undo steps behind.
        if (m_dataSource)
            m_dataSource->outlineViewSetColumnWidthIdentifierIsUndoable(this, float(width), m_outlineColumn->identifier(),
                                                                        false);
        m_outlineColumn->setWidth(width);
        // Read back from the column, so that the total follows the width it really keeps.
        total += double(m_outlineColumn->width());
    }
    m_wantsHorizontalScroller = columnsOverflow(total, content);
    if (m_scrollView)
        m_scrollView->setHasHorizontalScroller(m_wantsHorizontalScroller);
    repositionColumns();
    setFrameSize(QSizeF(total, _minimumHeight()));
    setNeedsDisplay();
    if (CVHeaderView *header = headerView()) {
        const double before = header->headerHeight();
        header->sizeToFit();
        header->update(); // the column widths it draws have changed
        // The header's height can change with the column widths, and only then does the scroll
        // view have to arrange its parts again.
        if (header->headerHeight() != before && m_scrollView)
            m_scrollView->tile();
    }
    m_flags.isSizingToFit = false;
    // Row heights can depend on the widths, so a full layout follows, but deferred: cancelling
    // before scheduling leaves a single one pending after a run of width changes.
    if (stretch && _columnWidthsChangedSinceFit()) {
        m_forceLayoutCall->cancel();
        m_forceLayoutCall->schedule();
    }
}

// Used when a width was set by hand: no column is stretched to fill the area, and the others keep
// their widths.
void CVOutlineView::sizeToFitManualColumnWidthChange(bool force)
{
    if (m_flags.isSizingToFit || m_tableColumns.empty())
        return;
    m_flags.isSizingToFit = true;
    // The view stops following the scroll view's width until resizeWithOldSuperviewSize finds that
    // columns and area match again.
    m_flags.isTrackingScrollviewWidth = false;
    const double total = repositionColumns();
    const double content = m_scrollView ? m_scrollView->contentSize().width() : m_frame.width();
    m_wantsHorizontalScroller = columnsOverflow(total, content);
    if (m_scrollView)
        m_scrollView->setHasHorizontalScroller(m_wantsHorizontalScroller);
    // At least as wide as the content area, so that narrow columns leave no part of it uncovered
    // by the view.
    setFrameSize(QSizeF(std::max(total, content), _minimumHeight()));
    setNeedsDisplay();
    if (CVHeaderView *header = headerView()) {
        const double before = header->headerHeight();
        header->sizeToFit();
        header->update(); // the column widths it draws have changed
        if (header->headerHeight() != before && m_scrollView)
            m_scrollView->tile();
    }
    m_flags.isSizingToFit = false;
    if (force && _columnWidthsChangedSinceFit()) {
        m_forceLayoutCall->cancel();
        m_forceLayoutCall->schedule();
    }
}

float CVOutlineView::childIndentationForRow(CVOutlineRow *row)
{
    if (!m_dataSource || !row)
        return 0;
    return m_dataSource->outlineViewGetAttributeItemDepth(this, CVItemChildIndentationStyleAttribute, row->item(), 0)
        .toFloat();
}

// The attribute may be stored as a name or as a number. Both are limited to 0 to 2, so a stored 7
// gives 2 and a -1 gives 0.
int CVOutlineView::handleDrawingModeForRow(CVOutlineRow *row)
{
    if (!m_dataSource || !row)
        return 0;
    const QVariant value =
        m_dataSource->outlineViewGetAttributeItemDepth(this, CVItemHandleDrawingModeAttribute, row->item(), 0);
    if (value.typeId() == QMetaType::QString)
        return std::clamp(CVItemHandleDrawingModeAttribute->enumTable()->enumForName(value.toString()), 0, 2);
    return std::clamp(value.toInt(), 0, 2);
}

// Measures the row first, so the rectangle has its real height; frameForRow does not do this.
QRectF CVOutlineView::rectForRow(CVOutlineRow *row)
{
    if (!row)
        return QRectF();
    ensureRowMeasured(row);
    QRectF rect = row->rowFrameFromColumnToColumn(firstColumn(), lastColumn());
    if (m_flags.drawsGradientSelection)
        rect.adjust(-1, 0, 1, 0);
    return rect;
}

void CVOutlineView::repositionRowsAfterYPositionDelta(double y, double)
{
    // Rows below read their y from the height map: nothing to move, only redraw.
    setNeedsDisplayFromYPositionHeight(y, bounds().height() - y);
    _adjustHeight();
}

// So high that one band takes in an ordinary outline whole; the page number plays no part.
double CVOutlineView::maximumHeightForPage(int) const
{
    return 100000000.0;
}

QSizeF CVOutlineView::printableSize() const
{
    double width = 1;
    Item *note = m_noteTextColumn ? m_noteTextColumn->identifier() : nullptr;
    for (auto &column : m_tableColumns)
        if (!note || column->identifier() != note)
            width += double(column->width()) + 1;
    return QSizeF(width, m_frame.height());
}

// Fills pages from left to right and returns the start and width of each. It also writes a print
// location and page breaks to the columns. S is where the current page starts, U how much of it is
// used, and Q the last column placed on it.
std::vector<CVOutlineView::PageRecord> CVOutlineView::calculatePrintingWidths(const std::vector<CVTableColumn *> &columns,
                                                                            double pageWidth)
{
    std::vector<PageRecord> records;
    // Below a point a page cannot hold anything: a fraction would cut each column into millions of pages.
    if (!(pageWidth >= 1))
        return records;
    const double P = pageWidth;
    double S = 0, U = 0;
    CVTableColumn *Q = nullptr;
    for (CVTableColumn *column : columns) {
        // A location of -1 marks a column that is not printed; it takes no room and does not end
        // the page.
        if (!column->prints()) {
            column->setPrintLocation(-1);
            continue;
        }
        const double w = column->width();
        // With a page of 500 and three columns of 200, the first two go to 1 and 202 and fill 403.
        // The third would need 604, so the page is closed as {0, 403} and the next one starts.
        if (U > 0 && U + w + 1 <= P) {
            column->setPrintLocation(U);
            U += w + 1;
            Q = column;
            continue;
        }
        if (U > 0) {
            Q->addPageBreakAfterOffset(U);
            records.push_back({float(S), float(U)});
            S += U;
        }
        column->setPrintLocation(1);
        double r = w + 2;
        // The new page begins one point before its first column, so it shares that point with the
        // page before. In the example above it starts at 402 and the column, at 403 in the view,
        // prints at 1.
        if (S > 0)
            S -= 1;
        bool first = true;
        // A column wider than the page is cut. For a width of 1100 on pages of 500, r starts at
        // 1102 and the breaks come at 499 and 500, leaving 102 for the next page. The first piece
        // is a point shorter because the column starts at 1.
        while (r >= P) {
            column->addPageBreakAfterOffset(first ? P - 1 : P);
            first = false;
            records.push_back({float(S), float(P)});
            r -= P;
            S += P;
        }
        U = r;
        Q = column;
    }
    // U is 0 when a cut column ended exactly at the page edge, and then no empty page is recorded.
    if (U > 0 && Q) {
        Q->addPageBreakAfterOffset(U);
        records.push_back({float(S), float(U)});
    }
    return records;
}

// ---- Page bands

CVPageRow *CVOutlineView::pageRowContainingYPosition(double y) const
{
    // Searched from the end, so if two bands should both claim a y, the later one wins.
    for (auto it = m_pageRows.rbegin(); it != m_pageRows.rend(); ++it)
        if ((*it)->containsYPosition(y))
            return it->get();
    return nullptr;
}

// Bands follow each other without gaps, so missing ones are appended below the last until y is
// covered: with pages of 700, a y of 1500 makes bands at 0, 700 and 1400 and returns the third.
CVPageRow *CVOutlineView::pageRowContainingYPositionCreateIfNecessary(double y, bool create)
{
    if (CVPageRow *band = pageRowContainingYPosition(y))
        return band;
    // An infinite y would make the loop below append bands without end.
    if (!create || !std::isfinite(y) || y < 0)
        return nullptr;
    CVPageRow *last = nullptr;
    while (m_pageRows.empty() || y >= m_pageRows.back()->maxYPosition()) {
        const double top = m_pageRows.empty() ? 0 : m_pageRows.back()->maxYPosition();
        double height = std::trunc(maximumHeightForPage(int(m_pageRows.size()) + 1));
        // Written as a negation so that NaN, which fails every comparison, is caught as well.
        if (!(height >= 1)) {
            // Margins taller than the paper: a band of nothing would never end the loop.
            platform::log(QStringLiteral("Outline view: a page is %1 points high; using 1").arg(height));
            height = 1;
        }
        m_pageRows.push_back(platform::make<CVPageRow>(top, height));
        last = m_pageRows.back().get();
    }
    return last ? last : pageRowContainingYPosition(y);
}

CVPageRow *CVOutlineView::currentPageRow() const
{
    return m_pageRows.empty() ? nullptr : m_pageRows.back().get();
}

CVPageRow *CVOutlineView::pageRowAtIndex(int index) const
{
    return index >= 0 && size_t(index) < m_pageRows.size() ? m_pageRows[size_t(index)].get() : nullptr;
}

// Drops the band at index and those after it, since each band starts where the one before it ends.
// An index outside the list changes nothing.
void CVOutlineView::clearPageRowsFromIndex(int index)
{
    if (index >= 0 && size_t(index) < m_pageRows.size())
        m_pageRows.erase(m_pageRows.begin() + index, m_pageRows.end());
}

// Ends the last band early at y, and the next band created starts there: a band from 0 to 700
// ended at 650 is followed by one at 650. A y on or beyond the band's edges is ignored, so no band
// of zero height arises.
void CVOutlineView::terminateCurrentPageAtYPosition(double y)
{
    CVPageRow *band = currentPageRow();
    if (band && y < band->maxYPosition() && y > band->yPosition())
        band->setHeight(y - band->yPosition());
}

// ---- Live resize

void CVOutlineView::resizeWithOldSuperviewSize()
{
    if (!m_scrollView)
        return;
    // Tracking resumes once area and columns meet: with a scroller showing, when the area has
    // grown to the columns' total; without one, when the area is no wider than that total.
    if (!m_flags.isTrackingScrollviewWidth) {
        double total = 1;
        for (auto &column : m_tableColumns)
            total += double(column->width()) + 1;
        const double content = m_scrollView->contentSize().width();
        m_flags.isTrackingScrollviewWidth =
            m_scrollView->hasHorizontalScroller() ? content >= total : content <= total;
    }
    sizeToFit();
}
