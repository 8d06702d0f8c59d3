#pragma once

#include "Model/CVPageAdornment.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CVPrintingOutlineView;
class QLabel;
class QSpinBox;
class QTimer;

// The page-layout panel's picture of a page: the real page as it will print,
// drawn by a printing view made for the panel's print info and headers and
// footers, so margins, scale, columns, notes and page kinds all show as on
// paper. A stepper and a label go through the pages.
class CVDocumentPrintPreviewView : public QWidget {
    Q_OBJECT
public:
    // Makes a printing view for a print info and headers and footers (the document's).
    using PrintingViewFactory =
        std::function<std::unique_ptr<CVPrintingOutlineView>(const platform::PrintInfo &, const CVPageAdornment &)>;

    explicit CVDocumentPrintPreviewView(QWidget *parent = nullptr);
    ~CVDocumentPrintPreviewView() override;

    void setPrintingViewFactory(PrintingViewFactory factory) { m_factory = std::move(factory); }
    // Page 1 again, then an update.
    void configureWithPrintInfoPageAdornment(const platform::PrintInfo &info, const CVPageAdornment &adornment);
    // A new printing view for the options, paginated; the page shown stays where it can.
    void updateFromPrintInfoPageAdornment(const platform::PrintInfo &info, const CVPageAdornment &adornment);
    // Row colours changed only: the same pages, drawn again.
    void updateDrawingOptionsFromPrintInfo(const platform::PrintInfo &info);
    // Goes to the first page that takes the headers and footers of that page kind.
    void showFirstPageOfKind(const QString &pageIdentifier);
    // Clamped to the pages there are.
    void changePage(int page);

    int currentPage() const { return m_currentPage; }
    // The page shown is asked for but not laid out yet: it follows while idle.
    bool isWaitingForPage() const { return m_awaitedPage != 0; }
    // How long a change may lay out rows before it answers: 0 lays out only
    // the first page at once, a negative budget every page down to the one shown.
    static void setAnswerBudgetSeconds(double seconds);
    static double answerBudgetSeconds();
    // Every page laid out (the preview itself lays out the rest in slices while idle).
    int pageCount();
    // The pages laid out so far, and whether that is all of them.
    int knownPageCount() const { return m_pageCount; }
    // Rows of views a change replaced, still to be dropped while idle.
    bool hasRowsToRelease() const { return !m_retiredViews.empty(); }
    bool isPageCountKnown() const;
    int updateCount() const { return m_updates; }
    CVPrintingOutlineView *printingOutlineView() const { return m_printingView.get(); }
    QSpinBox *pageNumberStepper() const { return m_stepper; }
    QLabel *pageNumberTextField() const { return m_label; }
    QLabel *scaleTextField() const { return m_scaleLabel; }
    // Where the paper is drawn, in the view's coordinates, and its scale from paper points.
    QRectF paperRect(double *scale = nullptr) const;
    QSize sizeHint() const override { return QSize(200, 280); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _validateUI();
    QSizeF _paperSize() const;
    // Lays out more pages while the dialog is idle, until the count is known.
    void _paginateSlice();
    void _takePageCount();
    // The idle slices run while pages or old views' rows are left.
    void _scheduleIdleWork();

    PrintingViewFactory m_factory;
    platform::PrintInfo m_printInfo;
    std::unique_ptr<CVPrintingOutlineView> m_printingView;
    // Views replaced by a change whose rows are dropped while idle.
    std::vector<std::unique_ptr<CVPrintingOutlineView>> m_retiredViews;
    QString m_pendingPageKind;
    int m_currentPage = 1;
    int m_awaitedPage = 0;
    bool m_layingOutSpent = false;
    static double s_answerBudgetSeconds;
    int m_pageCount = 1;
    int m_updates = 0;
    QSpinBox *m_stepper = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_scaleLabel = nullptr;
    QWidget *m_controls = nullptr;
    QTimer *m_paginationTimer = nullptr;
    QElapsedTimer m_sinceChange;
    bool m_pageDrawnSinceChange = false;
};
