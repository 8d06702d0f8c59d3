#pragma once

#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVPageAdornment.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QDateTime>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class CVFilterDataSource;
class CVHeaderView;
class CVPageAdornmentRenderer;
class QPainter;
class QPagedPaintDevice;

// The outline view that lays a document out for paper. It shows the rows of
// the document window's outline view through a filtering data source that
// applies the print options, scales the layout, cuts it into pages (bands
// from its own page rows, strips from the column widths; across the strips
// first, then down) and draws around each page the headers and footers of
// its page adornment and the column titles.
//
// Everything on paper is in points from the paper's top-left corner. The
// view's own layout stays unscaled; effectiveScale() takes it to paper.
// It has no data source until its print options are first read, which
// knowsPageRange() does; endDocument() drops the pages.
class CVPrintingOutlineView : public CVOutlineView, public CVLiveTextFieldCellDelegate {
public:
    CVPrintingOutlineView(const QRectF &frame, CVOutlineView *outlineView, const platform::PrintInfo &printInfo,
                          const CVPageAdornment &pageAdornment);
    ~CVPrintingOutlineView() override;

    const platform::PrintInfo &printInfo() const { return m_printInfo; }
    CVPageAdornment &pageAdornment() { return m_pageAdornment; }
    CVOutlineView *documentOutlineView() const { return m_documentOutlineView; }
    CVFilterDataSource *filterDataSource() const { return m_filter.get(); }
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page) { m_currentPage = page; }
    bool shouldUsePrintTimeForDocumentTimestamp() const { return m_printFlags.shouldUsePrintTimeForDocumentTimestamp; }
    void setShouldUsePrintTimeForDocumentTimestamp(bool flag) { m_printFlags.shouldUsePrintTimeForDocumentTimestamp = flag; }
    // Where "now" comes from when a print time is published (tests fix it).
    using Clock = QDateTime (*)();
    static void setClock(Clock clock);

    // ---- What a print job or a preview drives
    // Reads the print options and paginates when there are no pages. While
    // pagination is lazy and unfinished, the range holds the pages so far.
    bool knowsPageRange(int *location, int *length);
    int pageCount() const { return int(m_pageRects.size()); }
    // The preview's pagination: rows are measured, in order, only as far as
    // the pages asked for; the rest waits for paginateThroughPage.
    // `firstPages`: the page to lay out through at once when the options are read.
    void setPaginatesLazily(bool flag, int firstPages = 1);
    bool paginatesLazily() const { return m_paginatesLazily; }
    bool isPaginationComplete() const { return !m_nextRowToMeasure; }
    // Lays out pages until page `page` (and the one after it) is final, or
    // every page when `page` is 0; with a budget, stops once that many
    // seconds are spent. True when every page is laid out.
    bool paginateThroughPage(int page, double budgetSeconds = 0);
    // Publishes the page number; page counts from 1 and must be in range.
    QRectF rectForPage(int page);
    // The top-left corner on the paper where a page's rectangle goes (below
    // the page headers and the column titles of the current page).
    QPointF locationOfPrintRect(const QRectF &rect);
    // Page headers, footers and column titles of the current page, in paper points.
    void drawPageBorderWithSize(QPainter *painter, const QSizeF &size);
    void endDocument();
    // Everything of one page, in paper points: border, then the rows of its rectangle.
    void drawPage(QPainter *painter, int page);
    // Prints pages from..to (0: all) onto a printer or PDF writer whose
    // page the caller set to the paper (full page, no margins). False when
    // nothing could be drawn on it.
    bool printToDevice(QPagedPaintDevice *device, int from = 0, int to = 0);
    // Prints the listed pages in that order (a page may come again, for
    // copies); pages out of range are left out. False when nothing could be
    // drawn on the device, or when none of the pages is in the document
    // (then the device is not even opened). afterPage, when given, hears
    // each page drawn (the count so far, the count to draw); false from it
    // stops there, the device ended with what it has, and this is false.
    using PageDrawn = std::function<bool(int drawn, int total)>;
    bool printPagesToDevice(QPagedPaintDevice *device, const std::vector<int> &pages, const PageDrawn &afterPage = {});
    // Automatic pagination: a page does not end inside a row that starts
    // below the limit; widths are kept.
    double adjustPageHeightNew(double top, double proposedBottom, double limit);
    double adjustPageWidthNew(double left, double proposedRight, double limit) const;

    // ---- Geometry (tests and the preview read it)
    double effectiveScale() const { return m_effectiveScale; }
    // Whether the outline is scaled to the printable width: as the print
    // info says when the user chose, else only when it is wider.
    bool fitsPageWidth() const { return m_fitsPageWidth; }
    double totalColumnWidth() const { return m_totalColumnWidth; }
    const std::vector<QRectF> &pageRects() const { return m_pageRects; }
    const std::vector<PageRecord> &widthRanges() const { return m_widthRanges; }
    QSizeF paperSize() const;
    double leftMarginForPage(int page) const;
    double rightMarginForPage(int page) const;
    double contentFrameOffsetForPage(int page) const;
    double columnTitlesHeight() const;
    double unscaledHeaderHeight(int page) const;
    double unscaledFooterHeight(int page) const;
    CVHeaderView *printHeaderView() const { return m_headerView; }
    const std::vector<platform::Ref<CVPageAdornmentRenderer>> &headerRenderers() const { return m_headerRenderers; }
    const std::vector<platform::Ref<CVPageAdornmentRenderer>> &footerRenderers() const { return m_footerRenderers; }

    // Options that only change how rows are drawn (row colours) taken from
    // the print info without paginating again.
    void takeDrawingOptionsFromPrintInfo(const platform::PrintInfo &info);

    // ---- New paper over the same rows
    // What the rows were made from, as the document stood (its undo state):
    // a view made after an edit measures its rows afresh.
    void setRowSourceStamp(quint64 stamp) { m_rowSourceStamp = stamp; }
    // Whether `other` would measure every row as this view does: the same
    // document state, columns and row options; paper, orientation, margins,
    // scale, fitting and headers and footers may differ.
    bool measuresRowsAs(const CVPrintingOutlineView &other) const;
    // Takes the paper, margins, scale and headers and footers of a view that
    // measuresRowsAs this one and paginates again, keeping the height of
    // every row that no band's end cuts, then or now.
    void adoptPageGeometryOf(const CVPrintingOutlineView &other);
    // For a view about to go that holds many rows: first it stops hearing of
    // the document's changes, then drops its rows for at most that long a
    // slice, true once none is left (then the view goes at once). The view is
    // not drawn or laid out again.
    void stopObserving();
    bool releaseRowsWithin(double budgetSeconds);
    // Rows measured since the view was made (tests see what a change costs).
    qint64 measuredRowCount() const { return m_measuredRows; }

    // ---- Reading the print options
    void _updateFromPrintInfoResizeWindow(const platform::PrintInfo &info, bool resizeWindow);
    void _prepareForPrintOperation();
    void _calculatePageRects();

    // ---- The outline view, on paper
    bool isDrawingToScreen() const override { return false; }
    void sizeToFit() override;
    double maximumHeightForPage(int page) const override;
    float childIndentationForRow(CVOutlineRow *row) override;
    int handleDrawingModeForRow(CVOutlineRow *row) override;
    // Movies print as their still frame, in rows and in page headers alike.
    QString attachmentCellClassForAttachment(platform::TextAttachment *attachment) override;

    // ---- Delegate of the renderers
    unsigned capabilities() const override { return AttachmentCellClassForAttachment; }
    double defaultLineHeightForCell(CVLiveTextFieldCell *cell) override;
    QString cellAttachmentCellClassForAttachment(CVLiveTextFieldCell *cell, platform::TextAttachment *attachment) override;

private:
    struct PrintFlags {
        bool shouldPrintPageHeaders = true;
        bool shouldPrintColumnHeaders = true;
        bool shouldPrintHandles = true;
        bool flattenRowIndentation = false;
        bool shouldUsePrintTimeForDocumentTimestamp = false;
    };
    void _calculateWidthRanges();
    void _calculateAllPageRects();
    std::vector<double> _calculatePageHeights() const;
    double _heightOfRenderers(const std::vector<platform::Ref<CVPageAdornmentRenderer>> &renderers, int page) const;
    void _drawPageHeadersAndFooters(QPainter *painter);
    void _drawColumnHeaders(QPainter *painter);
    void _publish(const QVariant &value, const QString &identifier);
    void _publishPrintTime();
    void _publishPageCount();
    // Measures a row for the bands, unless its height from before stands where it now lies.
    void _placeRowOnPaper(CVOutlineRow *row);

    CVOutlineView *m_documentOutlineView; // not owned
    platform::PrintInfo m_printInfo;
    // Mutable: the page heights the layout asks for prepare the renderers.
    mutable CVPageAdornment m_pageAdornment;
    int m_currentPage = 1;
    std::vector<PageRecord> m_widthRanges;
    std::vector<QRectF> m_pageRects;
    double m_totalColumnWidth = 0;
    double m_effectiveScale = 1;
    bool m_fitsPageWidth = false;
    CVHeaderView *m_headerView = nullptr; // a child widget
    std::vector<platform::Ref<CVPageAdornmentRenderer>> m_headerRenderers;
    std::vector<platform::Ref<CVPageAdornmentRenderer>> m_footerRenderers;
    std::unique_ptr<CVFilterDataSource> m_filter;
    PrintFlags m_printFlags;
    bool m_paginatesLazily = false;
    // The first row not yet measured for paper; none once pagination is done.
    platform::Ref<CVOutlineRow> m_nextRowToMeasure;
    int m_lazyPageTarget = 1;
    quint64 m_rowSourceStamp = 0;
    // Rows whose height or band depends on where the bands end (not owned:
    // they live as long as the data source, which a new one replaces with them).
    QSet<const CVOutlineRow *> m_rowsAtBandEnds;
    qint64 m_measuredRows = 0;
    // Set while the rows keep their heights across new page geometry.
    bool m_keepsRowHeights = false;
};
