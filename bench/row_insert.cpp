// Adding rows in the document window, as Return and Paste do, under a parent
// of 100,000 children against the same under a parent of three, measured in
// the same run: a row added costs what it adds, not what its siblings are.
// Return is sent in the middle of the siblings (every one after it moves)
// and after the last one (as a list is typed on).
// Each step is the command sent to the outline view, the window drawn again
// and the step undone (undo not timed).
#include "FlatWindow.h"
#include "Application/CVDocument.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/UndoManager.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>

#include "BenchUtil.h"
#include "QuietApplication.h"

namespace {

constexpr int LargeCount = 100000;

void send(const char *action, platform::Responder *target)
{
    platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), target, nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One document: a small parent of three children, then 100,000 rows at the top.
struct Window {
    Window()
    {
        document = platform::make<CVDocument>();
        CVOutline *outline = document->outline();
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            small = addRow(outline->rootItem(), QStringLiteral("Small parent"));
            for (int i = 0; i < 3; ++i)
                addRow(small, QStringLiteral("child %1").arg(i));
            small->setIsExpanded(true);
            for (int i = 0; i < LargeCount; ++i)
                addRow(outline->rootItem(), QStringLiteral("row %1").arg(i));
            outline->flushQueuedNotifications();
        }
        controller = bench::offscreenWindow(document.get(), QSize(1000, 700));
        controller->window()->show();
        paint();
    }
    // Made once, before any timing; kept to the end (closed after the application would crash).
    static Window &shared()
    {
        static Window *window = new Window;
        return *window;
    }
    CVItem *addRow(CVItem *parent, const QString &text) { return bench::addTextRow(document->outline(), parent, text); }
    void paint() { bench::paintWindow(controller); }
    // The command on `row` selected, the window drawn; then undone, untimed.
    void step(benchmark::State &state, CVItem *row, const char *action)
    {
        CVOutlineView *view = controller->outlineView();
        state.PauseTiming();
        view->endEditing();
        view->setSelectedItem(row);
        if (!strcmp(action, "paste:")) {
            view->setSelectedItem(row);
            send("copy:", view);
        }
        document->undoManager()->endAutomaticGrouping();
        paint();
        state.ResumeTiming();
        send(action, view);
        paint();
        state.PauseTiming();
        view->endEditing();
        document->undoManager()->endAutomaticGrouping();
        document->undoManager()->undo();
        QCoreApplication::processEvents();
        paint();
        state.ResumeTiming();
    }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
    CVItem *small = nullptr;
};

CVItem *largeParentsChild()
{
    // The middle one: every sibling after it moves down.
    return Window::shared().document->outline()->rootItem()->children()[LargeCount / 2].get();
}

CVItem *smallParentsChild()
{
    return Window::shared().small->children()[1].get();
}

CVItem *largeParentsLastChild()
{
    return Window::shared().document->outline()->rootItem()->children().back().get();
}

CVItem *smallParentsLastChild()
{
    return Window::shared().small->children().back().get();
}

void BM_ReturnUnderLargeParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, largeParentsChild(), "addItem:");
}
BENCHMARK(BM_ReturnUnderLargeParent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReturnUnderSmallParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, smallParentsChild(), "addItem:");
}
BENCHMARK(BM_ReturnUnderSmallParent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReturnAtEndUnderLargeParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, largeParentsLastChild(), "addItem:");
}
BENCHMARK(BM_ReturnAtEndUnderLargeParent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReturnAtEndUnderSmallParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, smallParentsLastChild(), "addItem:");
}
BENCHMARK(BM_ReturnAtEndUnderSmallParent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PasteUnderLargeParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, largeParentsChild(), "paste:");
}
BENCHMARK(BM_PasteUnderLargeParent)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PasteUnderSmallParent(benchmark::State &state)
{
    Window::shared();
    for (auto _ : state)
        Window::shared().step(state, smallParentsChild(), "paste:");
}
BENCHMARK(BM_PasteUnderSmallParent)->Unit(benchmark::kMillisecond)->Iterations(20);

// A list typed on: rows added one by one after the last child of a parent
// of 100,000 and of 1,000, each into the parent's height map, as the window
// takes them. The map is made again between rounds, and its first row
// added, untimed: that one moves a map built at its exact size into room.
void BM_HeightMapRowsAddedAfterTheLast(benchmark::State &state)
{
    const int children = int(state.range(0));
    const std::vector<double> heights(size_t(children), 18.0);
    const std::vector<std::int64_t> counts(size_t(children), 1);
    const std::vector<double> height{18.0};
    const std::vector<std::int64_t> count{1};
    for (auto _ : state) {
        state.PauseTiming();
        CVRowHeightMap map;
        map.assign(heights, counts);
        map.insert({map.size()}, height, count);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            map.insert({map.size()}, height, count);
        benchmark::DoNotOptimize(map.totalHeight());
    }
}
BENCHMARK(BM_HeightMapRowsAddedAfterTheLast)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    // Among siblings, at most twice a row added under a small parent.
    return bench::runWithRatios(&argc, argv,
                                {{"Return under 100,000 siblings / under 3", "BM_ReturnUnderLargeParent",
                                  "BM_ReturnUnderSmallParent", 2.0},
                                 {"Return after the last of 100,000 siblings / of 3", "BM_ReturnAtEndUnderLargeParent",
                                  "BM_ReturnAtEndUnderSmallParent", 2.0},
                                 {"1,000 rows added to the height map after 100,000 siblings / after 1,000",
                                  "BM_HeightMapRowsAddedAfterTheLast/100000", "BM_HeightMapRowsAddedAfterTheLast/1000", 4.0},
                                 {"paste under 100,000 siblings / under 3", "BM_PasteUnderLargeParent",
                                  "BM_PasteUnderSmallParent", 2.0}});
}
