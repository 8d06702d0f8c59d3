// File > Print over the shared generated outline of 2,000 and 20,000 rows:
// from the command until the print panel is up with its first pages drawn,
// and the heap's peak over that time. The panel should come up in about the
// same time whatever the outline's length; the pages after those in sight
// are laid out while the panel is idle, outside these figures.
#include "Application/CVDocument.h"
#include "Interface/CVWindowController.h"

#include <QCoreApplication>
#include <QDialog>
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

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    for (const qsizetype rows : {2000, 20000})
        benchmark::RegisterBenchmark("BM_PrintPanelShows", BM_PrintPanelShows)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    return bench::runWithRatios(&argc, argv,
                                {{"print panel shows (20000 / 2000 rows)", "BM_PrintPanelShows/20000",
                                  "BM_PrintPanelShows/2000"}},
                                true);
}
