#include "Interface/Printing/CVDocumentPrintPreviewView.h"

#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Platform/Foundation/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::tr;

namespace {
constexpr int UnknownPageCountLimit = 999999;

// How long a change takes to answer and to show its page, on standard error.
bool traceTimes()
{
    static const bool trace = qEnvironmentVariableIsSet("CORVEL_TRACE_PAGE_SETUP");
    return trace;
}
} // namespace

CVDocumentPrintPreviewView::CVDocumentPrintPreviewView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 220);
    m_controls = new QWidget(this);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    m_stepper = new QSpinBox;
    m_stepper->setObjectName(QStringLiteral("pageNumberStepper"));
    m_stepper->setWrapping(true);
    m_stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_stepper->setAccessibleName(tr("Page"));
    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("pageNumberTextField"));
    m_scaleLabel = new QLabel;
    m_scaleLabel->setObjectName(QStringLiteral("scaleTextField"));
    row->addWidget(m_stepper);
    row->addWidget(m_label, 1);
    row->addWidget(m_scaleLabel);
    m_paginationTimer = new QTimer(this);
    m_paginationTimer->setInterval(0);
    connect(m_paginationTimer, &QTimer::timeout, this, &CVDocumentPrintPreviewView::_paginateSlice);
    connect(m_stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int page) {
        if (page != m_currentPage)
            changePage(page);
    });
    _validateUI();
}

CVDocumentPrintPreviewView::~CVDocumentPrintPreviewView() = default;

// Within the tenth of a second a change should answer in, with room for drawing the page.
double CVDocumentPrintPreviewView::s_answerBudgetSeconds = 0.06;

void CVDocumentPrintPreviewView::configureWithPrintInfoPageAdornment(const platform::PrintInfo &info,
                                                                   const CVPageAdornment &adornment)
{
    m_currentPage = 1;
    m_pageCount = 1;
    updateFromPrintInfoPageAdornment(info, adornment);
}

void CVDocumentPrintPreviewView::updateFromPrintInfoPageAdornment(const platform::PrintInfo &info,
                                                                const CVPageAdornment &adornment)
{
    m_printInfo = info;
    m_paginationTimer->stop();
    m_pageCount = 1;
    m_sinceChange.start();
    m_pageDrawnSinceChange = false;
    const QElapsedTimer &answer = m_sinceChange;
    std::unique_ptr<CVPrintingOutlineView> made = m_factory ? m_factory(info, adornment) : nullptr;
    // Only the page shown and its neighbours are laid out now, so that a
    // change answers at once at any length; the rest follows while idle.
    // A page kind to find lies among the first pages.
    const int firstPages = m_pendingPageKind.isEmpty() ? m_currentPage : 2;
    if (made && m_printingView && m_printingView->measuresRowsAs(*made)) {
        // Other paper over the same rows: the rows keep their heights, and
        // the bands down to the page shown are found without measuring them.
        m_printingView->setPaginatesLazily(true, firstPages);
        m_printingView->adoptPageGeometryOf(*made);
        _takePageCount();
    } else {
        // Rows measured afresh: the first page at once, the rest down to the
        // page shown within the answer's budget, or while idle after it.
        // Dropping the old view's rows takes about half as long as measuring
        // them: that too waits until idle.
        if (m_printingView) {
            m_printingView->stopObserving();
            m_retiredViews.push_back(std::move(m_printingView));
        }
        m_printingView = std::move(made);
        if (m_printingView) {
            m_printingView->setPaginatesLazily(true, m_pendingPageKind.isEmpty() ? 1 : 2);
            m_printingView->sizeToFit();
            // Reads the options and lays out the first page; the rows below
            // wait for the budget, which counts from the change.
            _takePageCount();
            if (firstPages > 1 && s_answerBudgetSeconds != 0) {
                m_printingView->paginateThroughPage(
                    firstPages, s_answerBudgetSeconds < 0 ? 0 : std::max(0.001, s_answerBudgetSeconds - answer.nsecsElapsed() / 1e9));
                _takePageCount();
            }
        }
    }
    ++m_updates;
    // A page kind chosen before its pages existed is shown once they do;
    // otherwise the page shown stays (as near as the new pages allow).
    // The rows this change may lay out are laid out: the page shown waits if it is not among them.
    m_layingOutSpent = true;
    if (!m_pendingPageKind.isEmpty())
        showFirstPageOfKind(m_pendingPageKind);
    else
        changePage(m_currentPage);
    m_layingOutSpent = false;
    _scheduleIdleWork();
    if (traceTimes())
        std::fprintf(stderr, "corvel: page set-up change answered in %.1f ms (page %d%s)\n",
                     double(m_sinceChange.nsecsElapsed()) / 1e6, m_currentPage, m_awaitedPage ? ", waiting for it" : "");
}

void CVDocumentPrintPreviewView::updateDrawingOptionsFromPrintInfo(const platform::PrintInfo &info)
{
    m_printInfo = info;
    if (m_printingView)
        m_printingView->takeDrawingOptionsFromPrintInfo(info);
    update();
}

void CVDocumentPrintPreviewView::showFirstPageOfKind(const QString &pageIdentifier)
{
    int page = 0;
    if (m_printingView) {
        const CVPageAdornment &adornment = m_printingView->pageAdornment();
        // The master page's headers go on the pages no other kind takes.
        for (int candidate = 1; candidate <= m_pageCount; ++candidate) {
            if (adornment.pageIdentifierForPageNumber(candidate) == pageIdentifier) {
                page = candidate;
                break;
            }
        }
    }
    // A kind just customised has no pages until the next update.
    m_pendingPageKind = page ? QString() : pageIdentifier;
    changePage(page ? page : 1);
}

int CVDocumentPrintPreviewView::pageCount()
{
    if (m_printingView && !m_printingView->isPaginationComplete()) {
        m_printingView->paginateThroughPage(0);
        _takePageCount();
        if (m_awaitedPage)
            changePage(m_awaitedPage);
        _validateUI();
        update();
    }
    return m_pageCount;
}

bool CVDocumentPrintPreviewView::isPageCountKnown() const
{
    return !m_printingView || m_printingView->isPaginationComplete();
}

void CVDocumentPrintPreviewView::_takePageCount()
{
    int location = 1, length = 0;
    m_printingView->knowsPageRange(&location, &length);
    m_pageCount = std::max(1, length);
    _scheduleIdleWork();
}

void CVDocumentPrintPreviewView::_scheduleIdleWork()
{
    if (!isPageCountKnown() || !m_retiredViews.empty())
        m_paginationTimer->start();
    else
        m_paginationTimer->stop();
}

void CVDocumentPrintPreviewView::_paginateSlice()
{
    // Short slices: typing and clicks in the dialog come between them. The
    // old views' rows go first: rows measured while they are still held
    // measured two to three times slower (a new row cannot reuse their memory).
    constexpr double slice = 0.02;
    if (m_printingView && !isPageCountKnown() && m_retiredViews.empty()) {
        m_printingView->paginateThroughPage(0, slice);
        _takePageCount();
        if (m_awaitedPage && (isPageCountKnown() || m_awaitedPage < m_pageCount))
            changePage(m_awaitedPage);
        else if (isPageCountKnown())
            changePage(m_currentPage);
        else
            _validateUI();
    } else if (!m_retiredViews.empty()) {
        if (m_retiredViews.back()->releaseRowsWithin(slice))
            m_retiredViews.pop_back();
    }
    _scheduleIdleWork();
}

double CVDocumentPrintPreviewView::answerBudgetSeconds()
{
    return s_answerBudgetSeconds;
}

void CVDocumentPrintPreviewView::setAnswerBudgetSeconds(double seconds)
{
    s_answerBudgetSeconds = seconds;
}

void CVDocumentPrintPreviewView::changePage(int page)
{
    // A page past those laid out so far is laid out first (it may not exist),
    // within the answer's budget; a page farther down is waited for.
    m_awaitedPage = 0;
    if (m_printingView && !m_printingView->isPaginationComplete() && page >= m_pageCount) {
        if (s_answerBudgetSeconds < 0)
            m_printingView->paginateThroughPage(page);
        else if (s_answerBudgetSeconds > 0 && !m_layingOutSpent)
            m_printingView->paginateThroughPage(page, s_answerBudgetSeconds);
        _takePageCount();
        if (!m_printingView->isPaginationComplete() && page >= m_pageCount) {
            m_awaitedPage = page;
            m_currentPage = page;
            _validateUI();
            update();
            return;
        }
    }
    m_currentPage = std::clamp(page, 1, m_pageCount);
    if (m_printingView)
        m_printingView->setCurrentPage(m_currentPage);
    _validateUI();
    update();
}

void CVDocumentPrintPreviewView::_validateUI()
{
    const QSignalBlocker blocker(m_stepper);
    const bool known = isPageCountKnown();
    // While the count is not known yet any page can be asked for: it is laid out then.
    m_stepper->setRange(1, known ? std::max(1, m_pageCount) : UnknownPageCountLimit);
    m_stepper->setValue(m_currentPage);
    m_stepper->setEnabled(m_pageCount > 1 || !known);
    m_label->setText(known ? tr("Page %1 of %2").arg(m_currentPage).arg(m_pageCount)
                           : tr("Page %1 of \u2026").arg(m_currentPage));
    // How the outline meets the paper's width, which the page alone does not say.
    QString scale;
    if (m_printingView) {
        const int percent = int(std::lround(m_printingView->effectiveScale() * 100));
        if (m_printingView->fitsPageWidth())
            scale = tr("Fit to width (%1%)").arg(percent);
        else if (percent != 100)
            scale = tr("%1%").arg(percent);
        if (m_printingView->widthRanges().size() > 1)
            scale = tr("%1 pages across").arg(m_printingView->widthRanges().size())
                    + (scale.isEmpty() ? QString() : QStringLiteral(", ") + scale);
    }
    m_scaleLabel->setText(scale);
}

QSizeF CVDocumentPrintPreviewView::_paperSize() const
{
    if (m_printingView)
        return m_printingView->paperSize();
    QSizeF paper = m_printInfo.paperSize();
    if (!(paper.width() > 0 && paper.height() > 0))
        paper = QSizeF(612, 792);
    return paper;
}

QRectF CVDocumentPrintPreviewView::paperRect(double *scale) const
{
    const int controlsHeight = m_controls->sizeHint().height();
    const QRectF available = QRectF(0, 0, width(), height() - controlsHeight - 4).adjusted(5, 5, -5, -5);
    const QSizeF paper = _paperSize();
    const double s = std::max(0.0, std::min(available.width() / paper.width(), available.height() / paper.height()));
    if (scale)
        *scale = s;
    const QSizeF size(std::round(paper.width() * s), std::round(paper.height() * s));
    return QRectF(QPointF(std::round(available.left() + (available.width() - size.width()) * 0.5),
                          std::round(available.top() + (available.height() - size.height()) * 0.5)),
                  size);
}

void CVDocumentPrintPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int controlsHeight = m_controls->sizeHint().height();
    m_controls->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
}

void CVDocumentPrintPreviewView::paintEvent(QPaintEvent *)
{
    double scale = 1;
    const QRectF paper = paperRect(&scale);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(paper.translated(0, 2).adjusted(-1, 0, 1, 1), QColor(0, 0, 0, 70));
    painter.fillRect(paper, Qt::white);
    if (!m_printingView || scale <= 0 || m_awaitedPage)
        return;
    painter.save();
    painter.translate(paper.topLeft());
    painter.scale(scale, scale);
    painter.setClipRect(QRectF(QPointF(0, 0), _paperSize()));
    m_printingView->drawPage(&painter, m_currentPage);
    painter.restore();
    if (!m_pageDrawnSinceChange && m_sinceChange.isValid() && traceTimes())
        std::fprintf(stderr, "corvel: page set-up page %d drawn %.1f ms after the change\n", m_currentPage,
                     double(m_sinceChange.nsecsElapsed()) / 1e6);
    m_pageDrawnSinceChange = true;
}
