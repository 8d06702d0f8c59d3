// File > Print over the shared generated outline of 2,000 and 20,000 rows:
// from the command until the print panel is up with its first pages drawn,
// and the heap's peak over that time. The panel should come up in about the
// same time whatever the outline's length; the pages after those in sight
// are laid out while the panel is idle, outside these figures.
// Going to the last page at 100,000 rows, every row printed expanded, until
// it shows with the real count, against every row laid out for paper as a
// print does: the preview still lays every row out (in slices) to find where
// the pages break, so this stays near 1 until breaks cost less than a row's
// whole layout.
// Then the preview scrolled a page at a time through ten pages and back, each
// shown: each page should be drawn once, not the preview recorded again for
// every page scrolled to, so the steps cost about those pages drawn once.
#include "Application/CVDocument.h"
#include "Application/CVPrintPreviewPages.h"
#include "Interface/CVWindowController.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Model/CVPrintInfoExtensions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QPainter>
#include <QPicture>
#include <QMainWindow>
#include <QPrintPreviewWidget>

#include "BenchUtil.h"
#include "FixtureDocument.h"
#include "FlatWindow.h"
#include "HeapCounter.h"
#include "QuietApplication.h"

namespace {

using bench::fixtureFile;
using bench::readDocument;

void BM_PrintPanelShows(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = readDocument(fixtureFile(rows));
    bench::shownOffscreenWindow(document.get(), {1000, 700});
    long long peak = 0;
    int pages = 0;
    for (auto _ : state) {
        const long long before = bench::heap::inUse();
        bench::heap::resetPeak();
        CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
            // Showing it draws the preview, as exec() does.
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            dialog->show();
            state.PauseTiming();
            peak = std::max(peak, bench::heap::peak() - before);
            if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
                pages = preview->pageCount();
            dialog->reject();
            state.ResumeTiming();
        });
        document->printShowingPrintPanel(true);
        CVDocument::setPrintPreviewRunner(nullptr);
    }
    if (bench::heap::available())
        bench::recordMeasure("print panel, heap peak MB (" + std::to_string(rows) + " rows)", double(peak) / 1e6);
    bench::recordMeasure("print panel, pages in the preview as it shows (" + std::to_string(rows) + " rows)", pages);
    document->close();
}

void BM_PreviewScrolls(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = readDocument(fixtureFile(rows));
    bench::shownOffscreenWindow(document.get(), {1000, 700});
    int recordings = 0, drawings = 0;
    CVSetPrintPreviewPageObserver([&](int) { ++drawings; });
    // Every page laid out as the panel shows: the scrolling alone is measured.
    CVDocumentPrintPreviewView::setAnswerBudgetSeconds(-1);
    for (auto _ : state) {
        state.PauseTiming();
        CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            dialog->show();
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            auto *view = preview ? preview->findChild<QGraphicsView *>() : nullptr;
            if (!view) {
                state.SkipWithError("no preview");
                dialog->reject();
                return;
            }
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            const int pages = std::min(10, preview->pageCount());
            QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview, [&] { ++recordings; });
            std::vector<int> order;
            for (int page = 2; page <= pages; ++page)
                order.push_back(page);
            for (int page = pages - 1; page >= 1; --page)
                order.push_back(page);
            state.ResumeTiming();
            for (int page : order) {
                preview->setCurrentPage(page);
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::processEvents();
                benchmark::DoNotOptimize(view->viewport()->grab());
            }
            state.PauseTiming();
            dialog->reject();
        });
        document->printShowingPrintPanel(true);
        CVDocument::setPrintPreviewRunner(nullptr);
        state.ResumeTiming();
    }
    CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0.06);
    CVSetPrintPreviewPageObserver(nullptr);
    bench::recordMeasure("preview scrolled, recordings per scroll", double(recordings) / double(state.iterations()) / 18);
    bench::recordMeasure("preview scrolled, pages drawn per scroll", double(drawings) / double(state.iterations()) / 18);
    document->close();
}

// The baseline: the pages the scrolling shows, each drawn once as on paper.
void BM_PagesDrawnOnce(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = readDocument(fixtureFile(rows));
    bench::shownOffscreenWindow(document.get(), {1000, 700});
    std::unique_ptr<CVPrintingOutlineView> view = document->createPrintingOutlineView();
    int first = 1, count = 0;
    view->knowsPageRange(&first, &count);
    for (auto _ : state) {
        for (int page = 1; page <= std::min(11, count); ++page) {
            QPicture picture;
            QPainter painter(&picture);
            painter.scale(picture.logicalDpiX() / 72.0, picture.logicalDpiX() / 72.0);
            view->drawPage(&painter, page);
        }
    }
    view.reset();
    document->close();
}

// The fixture in a window, printed with every row expanded.
platform::Ref<CVDocument> everyRowPrinted(qsizetype rows)
{
    platform::Ref<CVDocument> document = readDocument(fixtureFile(rows));
    bench::shownOffscreenWindow(document.get(), {1000, 700});
    platform::PrintInfo info = document->printInfo();
    ext::setItemExpansion(info, 1);
    document->setPrintInfo(info);
    return document;
}

// From Last page until the last page is drawn in the preview and the page
// field and count say so.
void BM_PreviewLastPage(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = everyRowPrinted(rows);
    int count = 0;
    {
        std::unique_ptr<CVPrintingOutlineView> whole = document->createPrintingOutlineView();
        int first = 1;
        whole->knowsPageRange(&first, &count);
    }
    int lastDrawn = 0;
    CVSetPrintPreviewPageObserver([&](int page) { lastDrawn = std::max(lastDrawn, page); });
    for (auto _ : state) {
        state.PauseTiming();
        lastDrawn = 0;
        CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            dialog->show();
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            QAction *last = nullptr;
            for (QAction *action : dialog->findChildren<QAction *>())
                if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Last page"))
                    last = action;
            if (!preview || !last) {
                state.SkipWithError("no preview");
                dialog->reject();
                return;
            }
            state.ResumeTiming();
            last->trigger();
            while (!(lastDrawn == count && preview->pageCount() == count && preview->currentPage() == count))
                QCoreApplication::processEvents();
            state.PauseTiming();
            dialog->reject();
        });
        document->printShowingPrintPanel(true);
        CVDocument::setPrintPreviewRunner(nullptr);
        state.ResumeTiming();
    }
    CVSetPrintPreviewPageObserver(nullptr);
    bench::recordMeasure("preview, pages at " + std::to_string(rows) + " rows", count);
    document->close();
}

// The baseline: every row laid out for paper, as a print does.
void BM_EveryRowLaidOutForPaper(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = everyRowPrinted(rows);
    for (auto _ : state) {
        std::unique_ptr<CVPrintingOutlineView> whole = document->createPrintingOutlineView();
        int first = 1, count = 0;
        whole->knowsPageRange(&first, &count);
        state.PauseTiming();
        whole.reset();
        state.ResumeTiming();
    }
    document->close();
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    for (const qsizetype rows : {2000, 20000})
        benchmark::RegisterBenchmark("BM_PrintPanelShows", BM_PrintPanelShows)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    benchmark::RegisterBenchmark("BM_PagesDrawnOnce", BM_PagesDrawnOnce)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_PreviewLastPage", BM_PreviewLastPage)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_EveryRowLaidOutForPaper", BM_EveryRowLaidOutForPaper)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_PreviewScrolls", BM_PreviewScrolls)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
    return bench::runWithRatios(&argc, argv,
                                {{"print panel shows (20000 / 2000 rows)", "BM_PrintPanelShows/20000",
                                  "BM_PrintPanelShows/2000"},
                                 {"last page in the preview / every row laid out for paper (100000 rows)",
                                  "BM_PreviewLastPage/100000", "BM_EveryRowLaidOutForPaper/100000"},
                                 {"preview scrolled through 10 pages and back / those pages drawn once (20000 rows)",
                                  "BM_PreviewScrolls/20000", "BM_PagesDrawnOnce/20000"}},
                                true);
}
