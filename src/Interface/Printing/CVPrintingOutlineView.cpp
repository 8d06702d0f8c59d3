/*
 * Lays an outline out for paper and draws it page by page. An update wraps the document view's
 * data source in a filter, rows are measured into horizontal bands, and columns are divided into
 * vertical strips; each crossing of a band and a strip is one page rectangle. Rows and rectangles
 * are in outline units, while margins and positions on the sheet are in paper points, and the
 * effective scale joins the two. Page number, page count and print time are published to the data
 * source before the headers and footers are resolved. Pages count from 1, and the rectangles must
 * exist before a page is drawn.
 */
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Interface/Outline/CVPaperMeasuring.h"

#include "Attachments/CVMovieStillAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Interface/CVFilterDataSource.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVPageRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Printing/CVPageAdornmentRenderer.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QElapsedTimer>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
CVPrintingOutlineView::Clock &printClock()
{
    static CVPrintingOutlineView::Clock c = &QDateTime::currentDateTime;
    return c;
}

// Outlines every part of a page in colour, for working on the layout.
bool debugPageLayout()
{
    static const bool flag = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVDebugPageLayout"));
    return flag;
}

void debugOutline(QPainter *painter, const QRectF &rect, const QColor &color)
{
    if (!debugPageLayout())
        return;
    painter->save();
    // A pen of width 0 is one device pixel wide whatever the painter's scale, so the outline stays
    // thin on scaled pages.
    painter->setPen(QPen(color, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->fillRect(QRectF(rect.topLeft() - QPointF(2, 2), QSizeF(4, 4)), color);
    painter->restore();
}

} // namespace

// The clock is shared by every printing view, and null puts the system time back.
void CVPrintingOutlineView::setClock(Clock c)
{
    printClock() = c ? c : &QDateTime::currentDateTime;
}

CVPrintingOutlineView::CVPrintingOutlineView(const QRectF &frame, CVOutlineView *outlineView,
                                             const platform::PrintInfo &printInfo, const CVPageAdornment &pageAdornment)
    : CVOutlineView(frame), m_documentOutlineView(outlineView), m_printInfo(printInfo), m_pageAdornment(pageAdornment)
{
    // Column titles are drawn on paper from a header of this view's own.
    m_headerView = new CVHeaderView(this);
    m_headerView->hide();
    setHeaderView(m_headerView);
    for (const QString *location : {&CVPageAdornment::LeftHeaderFooterName, &CVPageAdornment::CenterHeaderFooterName,
                                    &CVPageAdornment::RightHeaderFooterName}) {
        m_headerRenderers.push_back(platform::make<CVPageAdornmentRenderer>(CVPageAdornment::HeadersIdentifier, *location));
        m_headerRenderers.back()->setDelegate(this);
    }
    for (const QString *location : {&CVPageAdornment::LeftHeaderFooterName, &CVPageAdornment::CenterHeaderFooterName,
                                    &CVPageAdornment::RightHeaderFooterName}) {
        m_footerRenderers.push_back(platform::make<CVPageAdornmentRenderer>(CVPageAdornment::FootersIdentifier, *location));
        m_footerRenderers.back()->setDelegate(this);
    }
}

// The renderers are reference counted and may outlive the view, so their pointers back to it are
// cleared. The data source is taken away here because the filter, a member, is destroyed before
// the outline view base, which would otherwise still point to it.
CVPrintingOutlineView::~CVPrintingOutlineView()
{
    for (auto &renderer : m_headerRenderers)
        renderer->setDelegate(nullptr);
    for (auto &renderer : m_footerRenderers)
        renderer->setDelegate(nullptr);
    // The rows go before the filter they read from.
    setDataSource(nullptr);
    setHeaderView(nullptr);
}

// ---- Print options

void CVPrintingOutlineView::_updateFromPrintInfoResizeWindow(const platform::PrintInfo &info, bool resizeWindow)
{
    if (info != m_printInfo)
        m_printInfo = info;
    setShouldDrawAlternateRowColors(ext::printAlternateRowColors(m_printInfo));
    setShouldDrawOtherBackgroundColors(ext::printOtherBackgroundColors(m_printInfo));
    // For both header settings 0 means print, and any other value leaves them out.
    m_printFlags.shouldPrintPageHeaders = ext::pageHeaderPrintBehavior(m_printInfo) == 0;
    m_printFlags.shouldPrintColumnHeaders = ext::columnHeaderPrintBehavior(m_printInfo) == 0;
    m_printFlags.flattenRowIndentation = ext::flattenRowIndentation(m_printInfo);
    m_printFlags.shouldPrintHandles = !ext::hideHandles(m_printInfo);
    setShouldDrawFolded(ext::printFolded(m_printInfo));

    // The items come from the document's outline view, not from this one. Without a data source
    // there the old page rectangles are dropped, so no page of an earlier layout can still be
    // drawn.
    CVOutlineViewDatasourceProtocol *wrapped = m_documentOutlineView ? m_documentOutlineView->dataSource() : nullptr;
    if (!wrapped) {
        platform::log(QStringLiteral("Printing: the document's outline view has no data source; nothing to print"));
        m_pageRects.clear();
        return;
    }
    ItemList selected;
    if (ext::printScope(m_printInfo) == 1)
        selected = m_documentOutlineView->sortedSelectedItems();
    auto filter = std::make_unique<CVFilterDataSource>(wrapped, selected, ext::statusFilterMask(m_printInfo),
                                                       int(ext::itemExpansion(m_printInfo)),
                                                       int(ext::noteExpansion(m_printInfo)));
    // The rows of the old filter go before it does.
    m_rowsAtBandEnds.clear();
    setDataSource(filter.get());
    // Moving the pointer leaves the filter at the same address, so the one just handed to the view
    // stays valid. This assignment destroys the old filter, which is why the new data source has
    // to be set first.
    m_filter = std::move(filter);
    if (resizeWindow)
        resize(int(std::ceil(frame().width())), int(std::ceil(frame().height())));
    // Movie stills wait on a media player: taken now, never while pages are laid out or drawn.
    CVMovieStillAttachmentCell::grabStills();
    // The rectangles come before the count is published, since the count is read from them.
    _calculatePageRects();
    _publishPrintTime();
    _publishPageCount();
}

// Copies the two colour settings and nothing else, so rows, bands and page rectangles stay valid
// and a redraw is enough.
void CVPrintingOutlineView::takeDrawingOptionsFromPrintInfo(const platform::PrintInfo &info)
{
    ext::setPrintAlternateRowColors(m_printInfo, ext::printAlternateRowColors(info));
    ext::setPrintOtherBackgroundColors(m_printInfo, ext::printOtherBackgroundColors(info));
    setShouldDrawAlternateRowColors(ext::printAlternateRowColors(m_printInfo));
    setShouldDrawOtherBackgroundColors(ext::printOtherBackgroundColors(m_printInfo));
}

// Runs the whole update again with the view's own print info, which builds a new filter and new
// pages. The clock is then read once for both identifiers, so a print time and a document time on
// the same page cannot differ.
void CVPrintingOutlineView::_prepareForPrintOperation()
{
    _updateFromPrintInfoResizeWindow(m_printInfo, false);
    const QDateTime now = printClock()();
    _publish(now, CVPrintJobTimestampVariableIdentifier);
    if (m_printFlags.shouldUsePrintTimeForDocumentTimestamp)
        _publish(now, CVDocumentTimestampVariableIdentifier);
}

void CVPrintingOutlineView::_publish(const QVariant &value, const QString &identifier)
{
    // Without a data source the value is dropped without notice, so publishing is possible before
    // the first update.
    if (CVOutlineViewDatasourceProtocol *source = dataSource())
        source->takeValueForVariableIdentifier(value, identifier);
}

void CVPrintingOutlineView::_publishPrintTime()
{
    _publish(printClock()(), CVPrintJobTimestampVariableIdentifier);
}

void CVPrintingOutlineView::_publishPageCount()
{
    // Until the last page is laid out the count is not known: a footer's
    // "of N" says so, as the preview's label does, rather than an old count.
    _publish(isPaginationComplete() ? QVariant(int(m_pageRects.size())) : QVariant(QStringLiteral("\u2026")),
             CVPageCountVariableIdentifier);
}

// ---- Sizing and pages

QSizeF CVPrintingOutlineView::paperSize() const
{
    QSizeF size = m_printInfo.paperSize();
    // The test is written as a negation so that a size that is not a number also falls back to 612
    // by 792.
    if (!(size.width() > 0 && size.height() > 0))
        size = QSizeF(612, 792);
    return size;
}

// Settles the width, then the scale, then the rows, in that order: the scale depends on the column
// width, and the height of a band depends on the scale. Without a root row or a data source
// nothing changes and the earlier scale stays.
void CVPrintingOutlineView::sizeToFit()
{
    if (!rootRow() || !dataSource())
        return;
    m_totalColumnWidth = repositionColumns();
    setFrameSize(QSizeF(m_totalColumnWidth, frame().height()));
    const double printable = paperSize().width() - (m_printInfo.leftMargin() + m_printInfo.rightMargin());
    // Until the user says otherwise, an outline wider than the paper is
    // shrunk to its width rather than cut into strips side by side.
    const double scale = ext::scale(m_printInfo);
    m_fitsPageWidth = ext::fitsPageWidth(m_printInfo, m_totalColumnWidth, printable);
    // Columns 900 wide on 612-point paper with margins of 72 leave 468 printable, so the scale
    // becomes 468 / 900 = 0.52. Without columns or printable width the user's scale is used, which
    // avoids a division by zero.
    if (m_fitsPageWidth && m_totalColumnWidth > 0 && printable > 0)
        m_effectiveScale = printable / m_totalColumnWidth;
    else
        m_effectiveScale = scale;
    // Page rows depend on the header heights, which depend on the width:
    // rows are laid out again into new bands. Over rows measured for other
    // paper only those that a band's end cuts are measured again.
    clearPageRowsFromIndex(0);
    if (!m_keepsRowHeights)
        rootRow()->invalidateLayout();
    // Has to be set before the cells are laid out, or every row would be measured at once. When
    // pages are laid out lazily, paginateThroughPage then measures from the first row on.
    setDefersPaperMeasuring(m_paginatesLazily);
    layoutCells();
    m_nextRowToMeasure = m_paginatesLazily ? firstRow() : nullptr;
    if (m_headerView)
        m_headerView->resize(int(std::ceil(m_totalColumnWidth)), int(std::ceil(m_headerView->headerHeight())));
}

// Mirrored margins change sides on even pages: with left 90 and right 54, page 2 starts at 54.
// Both margins add up to the same sum on every page, so the column strips need not depend on the
// page.
double CVPrintingOutlineView::leftMarginForPage(int page) const
{
    if (m_pageAdornment.shouldMirrorMargins() && page % 2 == 0)
        return m_printInfo.rightMargin();
    return m_printInfo.leftMargin();
}

double CVPrintingOutlineView::rightMarginForPage(int page) const
{
    if (m_pageAdornment.shouldMirrorMargins() && page % 2 == 0)
        return m_printInfo.leftMargin();
    return m_printInfo.rightMargin();
}

// Besides answering the tallest slot's height, this leaves each renderer prepared for the page,
// and drawing depends on that. When all slots are empty the answer is 0, which the callers take as
// no header or footer.
double CVPrintingOutlineView::_heightOfRenderers(const std::vector<platform::Ref<CVPageAdornmentRenderer>> &renderers,
                                                 int page) const
{
    const double width = frame().width() * m_effectiveScale;
    double height = 0;
    for (auto it = renderers.rbegin(); it != renderers.rend(); ++it) {
        (*it)->prepareWithAdornmentPageMaximumWidth(m_pageAdornment, page, width);
        height = std::max(height, (*it)->unscaledHeight());
    }
    return height;
}

double CVPrintingOutlineView::unscaledHeaderHeight(int page) const
{
    return _heightOfRenderers(m_headerRenderers, page);
}

double CVPrintingOutlineView::unscaledFooterHeight(int page) const
{
    return _heightOfRenderers(m_footerRenderers, page);
}

// Already in paper points, unlike the header and footer heights, which the callers still have to
// scale.
double CVPrintingOutlineView::columnTitlesHeight() const
{
    return m_printFlags.shouldPrintColumnHeaders && m_headerView ? m_headerView->headerHeight() * m_effectiveScale : 0;
}

// The distance in paper points from the top of the sheet to the column titles, or to the rows when
// there are none. A header replaces the top margin rather than adding to it: with a header top
// margin of 36, a header 20 high, a gap of 10 and scale 0.5 the answer is 36 + 15 = 51, even if
// the top margin is 72.
double CVPrintingOutlineView::contentFrameOffsetForPage(int page) const
{
    if (m_printFlags.shouldPrintPageHeaders) {
        const double header = unscaledHeaderHeight(page);
        if (header != 0)
            return m_pageAdornment.headerTopMargin()
                   + m_effectiveScale * (header + m_pageAdornment.headerBottomMarginForPageNumber(page));
    }
    return m_printInfo.topMargin();
}

// The room for rows on a page, in outline units. Paper 792 high with 72 taken at the top and 72 at
// the bottom leaves 648 points, which at scale 0.5 hold 1296 units of rows. As headers may differ
// from page to page, so may this height.
double CVPrintingOutlineView::maximumHeightForPage(int page) const
{
    double bottom = m_printInfo.bottomMargin();
    if (m_printFlags.shouldPrintPageHeaders) {
        const double footer = unscaledFooterHeight(page);
        if (footer != 0)
            bottom = m_pageAdornment.footerBottomMargin()
                     + m_effectiveScale * (footer + m_pageAdornment.footerTopMarginForPageNumber(page));
    }
    const double s = m_effectiveScale > 0 ? m_effectiveScale : 1;
    return (paperSize().height() - contentFrameOffsetForPage(page) - columnTitlesHeight() - bottom) / s;
}

void CVPrintingOutlineView::_calculateWidthRanges()
{
    m_widthRanges.clear();
    // An outline shrunk to the page needs no breaks between columns, so one strip takes the full
    // width.
    if (m_fitsPageWidth) {
        m_widthRanges.push_back({float(bounds().x()), float(bounds().width())});
        return;
    }
    std::vector<CVTableColumn *> columns;
    for (const auto &column : tableColumns())
        columns.push_back(column.get());
    const double s = m_effectiveScale > 0 ? m_effectiveScale : 1;
    // Divided by the scale to compare with column widths: 468 printable points at scale 0.5 take
    // 936 units of columns.
    const double pageWidth = (paperSize().width() - m_printInfo.leftMargin() - m_printInfo.rightMargin()) / s;
    m_widthRanges = calculatePrintingWidths(columns, pageWidth);
    if (m_widthRanges.empty())
        // Nothing prints across (no printing column, or no room): one strip keeps the rows on paper.
        m_widthRanges.push_back({float(bounds().x()), float(std::min(bounds().width(), std::max(pageWidth, 1.0)))});
}

// Bands may reach past the end of the rows, so the last one is cut to what is left. A total of
// 1500 over bands of 648 gives 648, 648 and 204.
std::vector<double> CVPrintingOutlineView::_calculatePageHeights() const
{
    std::vector<double> heights;
    const double total = bounds().height();
    double sum = 0;
    for (const auto &band : pageRows()) {
        if (sum >= total)
            break;
        const double height = std::min(band->height(), total - sum);
        heights.push_back(height);
        sum += height;
    }
    return heights;
}

// While lazy pagination is unfinished only the first pages asked for are laid out; otherwise the
// rectangles come from all the bands.
void CVPrintingOutlineView::_calculatePageRects()
{
    if (m_paginatesLazily && !isPaginationComplete())
        paginateThroughPage(m_lazyPageTarget);
    else
        _calculateAllPageRects();
}

// Pages run across before they run down. With two strips, pages 1 and 2 show the first band and
// page 3 starts the second; paginateThroughPage has to keep the same order, or page numbers would
// shift once the last row is measured.
void CVPrintingOutlineView::_calculateAllPageRects()
{
    m_pageRects.clear();
    _calculateWidthRanges();
    double y = bounds().y();
    for (double height : _calculatePageHeights()) {
        for (const PageRecord &range : m_widthRanges)
            m_pageRects.emplace_back(range.start, y, range.width, height);
        y += height;
    }
}

void CVPrintingOutlineView::setPaginatesLazily(bool flag, int firstPages)
{
    m_paginatesLazily = flag;
    m_lazyPageTarget = std::max(1, firstPages);
}

// Carries on from the row where the last call stopped, and answers true once every row is
// measured. A page of 0 or less asks for all pages, and a budget of 0 or less sets no time limit.
bool CVPrintingOutlineView::paginateThroughPage(int page, double budgetSeconds)
{
    if (isPaginationComplete())
        return true;
    if (m_widthRanges.empty())
        _calculateWidthRanges();
    // A band is final once a row below it is measured: a row only changes
    // the band it starts in and adds bands after it.
    const size_t across = std::max<size_t>(1, m_widthRanges.size());
    // With two strips across, page 5 lies in the third band. The value is then 4, and the loop
    // goes on until a fifth band exists, so the wanted band is well clear of the one still
    // changing.
    const size_t bandsWanted = page > 0 ? size_t(page - 1) / across + 2 : std::numeric_limits<size_t>::max();
    QElapsedTimer clock;
    clock.start();
    int sinceCheck = 0;
    while (m_nextRowToMeasure && pageRows().size() <= bandsWanted) {
        // The clock is read only at every sixteenth row. Fifteen rows are therefore placed before
        // the first check, so each call gets ahead however small its budget.
        if (budgetSeconds > 0 && ++sinceCheck >= 16) {
            sinceCheck = 0;
            if (clock.nsecsElapsed() > qint64(budgetSeconds * 1e9))
                break;
        }
        platform::Ref<CVOutlineRow> row = m_nextRowToMeasure;
        _placeRowOnPaper(row.get());
        m_nextRowToMeasure = row->nextVisibleRow();
        CVPaperMeasuring::betweenRows();
    }
    if (m_nextRowToMeasure) {
        // The pages of the final bands so far.
        m_pageRects.clear();
        _calculateWidthRanges();
        const auto &bands = pageRows();
        double y = bounds().y();
        // The last band is left out because rows still to come may change it: four bands and two
        // strips give six pages for now.
        for (size_t i = 0; i + 1 < bands.size(); ++i) {
            for (const PageRecord &range : m_widthRanges)
                m_pageRects.emplace_back(range.start, y, range.width, bands[i]->height());
            y += bands[i]->height();
        }
        return false;
    }
    // Every row measured: the view takes its real height, which cuts the last band.
    _adjustHeight();
    _calculateAllPageRects();
    _publishPageCount();
    return true;
}

// Gives a row its place in the bands and measures it only when its kept height cannot be trusted
// for this paper. Rows have to come in order from the top, since each position rests on the
// heights above it.
void CVPrintingOutlineView::_placeRowOnPaper(CVOutlineRow *row)
{
    if (!row || row->isRootRow())
        return;
    const double y = row->yPosition();
    // A function rather than a value, because it is asked again after the row is measured, when
    // the end of its own content may have moved.
    const auto contentEnd = [row] {
        return row->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenPreGapComponentIndex);
    };
    if (row->isDataAndNoteHeightValid() && !row->_cellsWereDropped() && !row->needsRealizing()) {
        // A row no band's end cuts is as high on any paper: it only needs its band.
        if (!m_rowsAtBandEnds.contains(row)) {
            const CVPageRow *band = pageRowContainingYPositionCreateIfNecessary(y, true);
            // In a band from 0 to 648, a row at 600 whose content ends at 640 keeps its height;
            // one that ends at 660 is measured again.
            if (band && band->yPosition() < y && band->yPosition() + band->height() >= contentEnd())
                return;
        }
        // Reached also by a row that was cut by a band's end before: its old height was made for
        // that end, so it may not be reused even where the row would now fit.
        row->dataChanged();
    }
    ++m_measuredRows;
    ensureRowMeasured(row);
    // Cut by a band's end, or starting a band (moved on whole, or by its
    // style): its height or its band depends on where the bands end.
    const CVPageRow *band = pageRowContainingYPosition(y);
    if (!band || band->yPosition() >= y || band->yPosition() + band->height() < contentEnd())
        m_rowsAtBandEnds.insert(row);
    else
        m_rowsAtBandEnds.remove(row);
}

void CVPrintingOutlineView::stopObserving()
{
    // Observers are registered as the outline view.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<CVOutlineView *>(this));
}

// Gives up the view's rows in slices. The pointers to rows and the page rectangles are cleared
// first, since the rows behind them are about to go, so the view has no pages to draw from the
// first call on.
bool CVPrintingOutlineView::releaseRowsWithin(double budgetSeconds)
{
    m_nextRowToMeasure = nullptr;
    m_rowsAtBandEnds.clear();
    m_pageRects.clear();
    CVOutlineRow *root = rootRow();
    if (!root)
        return true;
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = qint64(budgetSeconds * 1e9);
    return root->_releaseLoadedChildrenWhile([&] { return clock.nsecsElapsed() < budget; });
}

// Answers whether rows measured here would be as high in the other view, whatever its margins or
// paper. Source, notes, folding, status, header mode and the columns in their order must all
// agree; a missing filter or stamp answers false. A new setting that affects row heights has to be
// compared here too, or adoptPageGeometryOf would keep wrong heights.
bool CVPrintingOutlineView::measuresRowsAs(const CVPrintingOutlineView &other) const
{
    if (!m_filter || !m_rowSourceStamp || m_rowSourceStamp != other.m_rowSourceStamp
        || m_documentOutlineView != other.m_documentOutlineView)
        return false;
    if (!ext::differsAtMostInPageGeometry(m_printInfo, other.m_printInfo))
        return false;
    if (shouldDrawNotesInline() != other.shouldDrawNotesInline() || inlineNotesSpanView() != other.inlineNotesSpanView()
        || shouldDrawFolded() != other.shouldDrawFolded() || isStatusVisible() != other.isStatusVisible()
        || headerDisplayMode() != other.headerDisplayMode())
        return false;
    const auto &mine = tableColumns(), &theirs = other.tableColumns();
    if (mine.size() != theirs.size())
        return false;
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i]->identifier() != theirs[i]->identifier() || mine[i]->width() != theirs[i]->width()
            || mine[i]->prints() != theirs[i]->prints())
            return false;
    return true;
}

// Moves the rows to another page geometry without a new filter. It holds only for a view that
// measuresRowsAs accepts, because the kept heights are reused as they are.
void CVPrintingOutlineView::adoptPageGeometryOf(const CVPrintingOutlineView &other)
{
    m_printInfo = other.m_printInfo;
    m_pageAdornment = other.m_pageAdornment;
    setShouldDrawAlternateRowColors(ext::printAlternateRowColors(m_printInfo));
    setShouldDrawOtherBackgroundColors(ext::printOtherBackgroundColors(m_printInfo));
    // Must be set before sizeToFit, which otherwise invalidates the whole row layout.
    m_keepsRowHeights = true;
    m_pageRects.clear();
    // paginateThroughPage works out strips at its start only when there are none, so the old ones
    // must go.
    m_widthRanges.clear();
    sizeToFit();
    _calculatePageRects();
    _publishPrintTime();
    _publishPageCount();
}

bool CVPrintingOutlineView::knowsPageRange(int *location, int *length)
{
    // Prepares only when there are no rectangles, so pages already laid out are used as they
    // stand. endDocument clears them, which makes the next print prepare again.
    if (m_pageRects.empty())
        _prepareForPrintOperation();
    if (location)
        *location = 1;
    if (length)
        *length = int(m_pageRects.size());
    return true;
}

// Publishes the page number as a side effect, even for a page out of range, so that texts resolved
// afterwards show it. A page that does not exist answers an empty rectangle.
QRectF CVPrintingOutlineView::rectForPage(int page)
{
    _publish(page, CVPageNumberVariableIdentifier);
    if (page < 1 || size_t(page) > m_pageRects.size())
        return QRectF();
    return m_pageRects[size_t(page - 1)];
}

// The position depends on the current page and not on the rectangle, so drawPage has to set the
// page before it asks.
QPointF CVPrintingOutlineView::locationOfPrintRect(const QRectF &)
{
    return QPointF(leftMarginForPage(m_currentPage), contentFrameOffsetForPage(m_currentPage) + columnTitlesHeight());
}

void CVPrintingOutlineView::endDocument()
{
    m_pageRects.clear();
}

// Moves a page's bottom up to the top of a row it would cut, but not above the limit. With a
// bottom of 648 and a limit of 500, a row from 630 to 660 moves it to 630, while a row that starts
// at 480 is cut at 648.
double CVPrintingOutlineView::adjustPageHeightNew(double, double proposedBottom, double limit)
{
    CVOutlineRow *row = rowAtPoint(QPointF(0, proposedBottom));
    if (row && row->yPosition() + row->heightForAllComponents() > proposedBottom && row->yPosition() >= limit)
        return std::min(row->yPosition(), proposedBottom);
    return proposedBottom;
}

// No change is needed here, as _calculateWidthRanges has already chosen where the columns break.
double CVPrintingOutlineView::adjustPageWidthNew(double, double proposedRight, double) const
{
    return proposedRight;
}

// ---- Drawing

void CVPrintingOutlineView::drawPageBorderWithSize(QPainter *painter, const QSizeF &size)
{
    if (!painter)
        return;
    painter->save();
    // Keeps headers, footers and titles on the sheet; the restore at the end lifts the clip before
    // the rows are drawn.
    painter->setClipRect(QRectF(QPointF(0, 0), size));
    debugOutline(painter, QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1), QColor(255, 128, 0));
    if (m_printFlags.shouldPrintPageHeaders)
        _drawPageHeadersAndFooters(painter);
    if (m_printFlags.shouldPrintColumnHeaders)
        _drawColumnHeaders(painter);
    painter->restore();
}

void CVPrintingOutlineView::_drawPageHeadersAndFooters(QPainter *painter)
{
    const CVPageAdornmentRenderer::PageInfo info{leftMarginForPage(m_currentPage), rightMarginForPage(m_currentPage),
                                                 paperSize().width(), m_effectiveScale};
    // The page number is published: resolve the texts for this page now.
    unscaledHeaderHeight(m_currentPage);
    double y = m_pageAdornment.headerTopMargin();
    for (auto it = m_headerRenderers.rbegin(); it != m_headerRenderers.rend(); ++it)
        debugOutline(painter, (*it)->drawAtYOffsetPageInfoAlignmentInView(painter, y, info, 0, this), QColor(128, 0, 128));
    // Asking for the height also prepares the footers, so it has to come before they are drawn.
    // The result is the top of an unscaled footer: 792 - 36 - 20 = 736. At scale 0.5 the renderer
    // lowers it to 746, and it still ends at 756.
    y = paperSize().height() - m_pageAdornment.footerBottomMargin() - unscaledFooterHeight(m_currentPage);
    for (auto it = m_footerRenderers.rbegin(); it != m_footerRenderers.rend(); ++it)
        debugOutline(painter, (*it)->drawAtYOffsetPageInfoAlignmentInView(painter, y, info, 1, this), QColor(128, 0, 128));
}

void CVPrintingOutlineView::_drawColumnHeaders(QPainter *painter)
{
    if (!m_headerView)
        return;
    const QRectF r = rectForPage(m_currentPage);
    const double top = contentFrameOffsetForPage(m_currentPage);
    const double left = leftMarginForPage(m_currentPage);
    painter->save();
    painter->translate(left, top);
    // Brings the page's strip to the left margin, in paper points because the scale comes after
    // it: a strip that starts at 468 is moved by 234 at scale 0.5. The clip then hides the titles
    // of the other strips.
    painter->translate(-r.x() * m_effectiveScale, 0);
    painter->scale(m_effectiveScale, m_effectiveScale);
    const QRectF clip(r.x(), 0, r.width(), m_headerView->headerHeight());
    painter->setClipRect(clip, Qt::IntersectClip);
    m_headerView->drawRect(painter, clip);
    painter->restore();
}

void CVPrintingOutlineView::drawPage(QPainter *painter, int page)
{
    if (!painter || page < 1 || size_t(page) > m_pageRects.size())
        return;
    // Set before anything else, since the margins, the position of the rows and the header texts
    // are all looked up by the current page.
    m_currentPage = page;
    const QRectF rect = rectForPage(page);
    const QPointF location = locationOfPrintRect(rect);
    drawPageBorderWithSize(painter, paperSize());
    painter->save();
    // These steps put the rectangle's top left corner at the location. With a top of 90, scale 0.5
    // and a rectangle that starts at 1296, a row at 1396 lands at 90 + 100 * 0.5 = 140.
    painter->translate(location);
    painter->scale(m_effectiveScale, m_effectiveScale);
    painter->translate(-rect.topLeft());
    painter->setClipRect(rect, Qt::IntersectClip);
    drawRect(painter, rect);
    for (const QRectF &each : m_pageRects)
        debugOutline(painter, each, QColor(0, 160, 0));
    painter->restore();
}

bool CVPrintingOutlineView::printToDevice(QPagedPaintDevice *device, int from, int to)
{
    if (!device)
        return false;
    int first = 1, count = 0;
    knowsPageRange(&first, &count);
    if (from < 1)
        from = 1;
    // A last page below 1 or past the end means through the last page. If the first page is then
    // greater, the list stays empty.
    if (to < 1 || to > count)
        to = count;
    std::vector<int> pages;
    for (int page = from; page <= to; ++page)
        pages.push_back(page);
    return printPagesToDevice(device, pages);
}

// Draws the pages in the order given, and a page listed twice is drawn twice. Answers false
// without a device, when none of the pages exists, when the painter cannot start, or when the
// callback stops the run.
bool CVPrintingOutlineView::printPagesToDevice(QPagedPaintDevice *device, const std::vector<int> &pages,
                                               const PageDrawn &afterPage)
{
    if (!device)
        return false;
    int first = 1, count = 0;
    knowsPageRange(&first, &count);
    // Nothing asked for lies in the document: no sheet, not even a blank one.
    if (count > 0 && std::none_of(pages.begin(), pages.end(), [count](int page) { return page >= 1 && page <= count; })) {
        endDocument();
        return false;
    }
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // Paper points throughout, as on screen.
    const double scale = device->logicalDpiX() / 72.0;
    painter.scale(scale, scale);
    // Counts only pages that exist, so the progress can reach its total: a request for 0, 3 and 3
    // in a document of 5 pages gives 2.
    const int total = int(std::count_if(pages.begin(), pages.end(), [count](int page) { return page >= 1 && page <= count; }));
    int drawn = 0;
    bool stopped = false;
    for (int page : pages) {
        if (page < 1 || page > count)
            continue;
        // The painter starts on the first sheet, so a new one is begun only between pages and no
        // blank sheet follows the last.
        if (drawn > 0)
            device->newPage();
        drawPage(&painter, page);
        ++drawn;
        CVPaperMeasuring::betweenRows();
        // A stop takes effect after a whole page. The painter is still ended and the rectangles
        // cleared, as after a full run, but the answer is false.
        if (afterPage && !afterPage(drawn, total)) {
            stopped = true;
            break;
        }
    }
    painter.end();
    endDocument();
    return !stopped;
}

// ---- The outline view on paper

float CVPrintingOutlineView::childIndentationForRow(CVOutlineRow *row)
{
    return m_printFlags.flattenRowIndentation ? 0 : CVOutlineView::childIndentationForRow(row);
}

int CVPrintingOutlineView::handleDrawingModeForRow(CVOutlineRow *row)
{
    return m_printFlags.shouldPrintHandles ? CVOutlineView::handleDrawingModeForRow(row) : 1;
}

// Paper shows a still in place of a movie; the update takes the stills before any page is laid
// out. Other attachments keep the outline view's choice.
QString CVPrintingOutlineView::attachmentCellClassForAttachment(platform::TextAttachment *attachment)
{
    if (dynamic_cast<CVMovieTextAttachment *>(attachment))
        return QStringLiteral("CVMovieStillAttachmentCell");
    return CVOutlineView::attachmentCellClassForAttachment(attachment);
}

// Movies in a cell's text become stills as well, but for other attachments the answer is an empty
// string instead of the outline view's choice.
QString CVPrintingOutlineView::cellAttachmentCellClassForAttachment(CVLiveTextFieldCell *,
                                                                   platform::TextAttachment *attachment)
{
    return dynamic_cast<CVMovieTextAttachment *>(attachment) ? QStringLiteral("CVMovieStillAttachmentCell") : QString();
}

// The same for each cell and independent of the print scale, which is applied only when the cell
// is drawn.
double CVPrintingOutlineView::defaultLineHeightForCell(CVLiveTextFieldCell *)
{
    return 12;
}
