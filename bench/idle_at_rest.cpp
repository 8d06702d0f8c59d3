// What a document window of 100,000 rows costs while nobody touches it: a
// second of its event loop once idle measuring has rested, against the same
// second before the window was made and against painting one screen of it,
// measured in the same run (CPU). A timer left ticking shows here.
#include "Application/CVDocument.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/UndoManager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

#include "BenchUtil.h"
#include "FlatWindow.h"
#include "QuietApplication.h"

namespace {

constexpr int RowCount = 100000;

struct Window {
    Window()
    {
        document = bench::flatDocument(RowCount, [](int i) { return QStringLiteral("row %1 of the outline at rest").arg(i); });
        controller = bench::offscreenWindow(document.get(), QSize(1000, 700));
        controller->window()->show();
        controller->window()->grab(); // its first frame, which idle measuring waits for
        // Until the idle slices have measured their reach and rest.
        QElapsedTimer waited;
        waited.start();
        while (!view()->isIdleMeasuringResting() && waited.elapsed() < 120000)
            runEventLoop(50);
        runEventLoop(500);
    }
    // Made once, before any timing; kept to the end (closed after the application would crash).
    static Window &shared()
    {
        static Window *window = new Window;
        return *window;
    }
    CVOutlineView *view() const { return controller->outlineView(); }
    static void runEventLoop(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
};

// The same second before any window is made: what the event loop costs bare.
void BM_BaselineSecondWithoutWindow(benchmark::State &state)
{
    for (auto _ : state)
        Window::runEventLoop(1000);
}
BENCHMARK(BM_BaselineSecondWithoutWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaintOneScreen(benchmark::State &state)
{
    CVOutlineView *view = Window::shared().view();
    QImage image(QSize(1000, 700), QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        view->drawRect(&painter, view->visibleRect());
    }
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

void BM_SecondAtRest(benchmark::State &state)
{
    CVOutlineView *view = Window::shared().view();
    const int passes = view->layoutPassCount();
    for (auto _ : state)
        Window::runEventLoop(1000);
    // What ran meanwhile, to tell a timer from a layout pass.
    state.counters["layout_passes"] = view->layoutPassCount() - passes;
    state.counters["resting"] = view->isIdleMeasuringResting();
}
BENCHMARK(BM_SecondAtRest)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    auto app = bench::quietApplication(argc, argv);
    std::vector<bench::Ratio> ratios{
        {"a second of a window of 100,000 rows at rest vs the same second without it", "BM_SecondAtRest",
         "BM_BaselineSecondWithoutWindow", 3.0},
        {"a second of a window of 100,000 rows at rest vs painting one screen of it", "BM_SecondAtRest",
         "BM_PaintOneScreen"},
    };
    return bench::runWithRatios(&argc, argv, std::move(ratios));
}
