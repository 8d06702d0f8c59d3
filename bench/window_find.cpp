// Find Next in the document window across 100,000 rows: from the first row
// to the one match in the last row, against a bare QString::indexOf loop over
// the same cells' strings.
#include "BenchUtil.h"
#include "FlatWindow.h"

#include "Application/CVDocument.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

namespace {

constexpr int RowCount = 100000;
const QString Needle = QStringLiteral("needle");

// One document and its window, shared by both benchmarks. The controller and the two items are
// bare pointers taken from the document, so they are for use only while it is open.
struct Window {
    Window()
    {
        document = bench::flatDocument(RowCount, [this](int i) {
            const QString text = i == RowCount - 1 ? QStringLiteral("the needle, row %1").arg(i)
                                                   : QStringLiteral("Row %1 of the haystack").arg(i);
            // Keeps each row's text as it is made, so the bare loop searches the very strings the
            // document was given. That loop expects the matching text to be the last one appended.
            strings.append(text);
            return text;
        });
        controller = bench::offscreenWindow(document.get(), QSize(720, 480));
        CVOutline *outline = document->outline();
        first = outline->rootItem()->firstChild();
        last = outline->rootItem()->children().back().get();
    }
    // Closes the document explicitly before the reference to it is released.
    ~Window() { document->close(); }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
    CVItem *first = nullptr;
    CVItem *last = nullptr;
    QStringList strings;
};

// Made on first use and let go before the application object goes.
std::unique_ptr<Window> &windowHolder()
{
    static std::unique_ptr<Window> holder;
    return holder;
}

// The first call builds all 100,000 rows. Both benchmarks call it ahead of their loops, which
// keeps that cost out of the timing whichever of them runs first.
Window &window()
{
    if (!windowHolder())
        windowHolder() = std::make_unique<Window>();
    return *windowHolder();
}

void BM_FindNextAcrossRows(benchmark::State &state)
{
    Window &w = window();
    auto pattern = platform::make<VAFindPattern>(Needle, true, false, false);
    for (auto _ : state) {
        state.PauseTiming();
        // A successful find leaves the last row selected, so the selection goes back to the first
        // row before each pass, with the clock stopped. Without this, later passes would not start
        // from the top.
        w.controller->outlineView()->setSelectedItem(w.first);
        state.ResumeTiming();
        if (!w.controller->findPatternBackwardsWrap(pattern.get(), false, true))
            state.SkipWithError("no match found");
        // Finding something is not enough: a match in any earlier row would mean that fewer rows
        // were crossed than the benchmark claims.
        if (w.controller->outlineView()->selectedItem() != w.last)
            state.SkipWithError("the match is not the last row");
    }
}
BENCHMARK(BM_FindNextAcrossRows)->Unit(benchmark::kMillisecond);

void BM_BareIndexOfLoop(benchmark::State &state)
{
    const QStringList &strings = window().strings;
    for (auto _ : state) {
        qsizetype found = -1;
        // Stops at the first hit. Only the last string contains the needle, so a correct pass
        // reads all 100,000.
        for (qsizetype i = 0; i < strings.size() && found < 0; ++i)
            if (strings.at(i).indexOf(Needle, 0, Qt::CaseInsensitive) >= 0)
                found = i;
        if (found != strings.size() - 1)
            state.SkipWithError("the bare loop missed the last row");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareIndexOfLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set whatever the environment says, and before the application object, which reads it when it
    // is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes before the benchmarks run, since the first of them builds the document and its window.
    platform::StartupHooks::run();
    const int status = bench::runWithRatios(&argc, argv,
                                            {{"Find Next across 100,000 rows vs a bare indexOf loop",
                                              "BM_FindNextAcrossRows", "BM_BareIndexOfLoop"}});
    // The holder is a static, which would otherwise be destroyed after main returns and the
    // application object is gone. If no benchmark built a window, this does nothing.
    windowHolder().reset();
    return status;
}
