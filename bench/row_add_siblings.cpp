// A row added by Return after the last of 1,000, 10,000 and 100,000 top rows
// in the document window, that Return undone and redone, and the last row
// deleted, each against the same at 1,000 rows in the same run: a list typed
// on should cost what a row adds or removes, not what its siblings are.
// A step is the command sent to the outline view, the undo group closed (the
// outline's notices flushed to the window and the sections view) and the
// window drawn again; the opposite step is untimed.
#include "FlatWindow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/AppKit/Application.h"

#include <QImage>
#include <QPainter>

#include <map>

#include "BenchUtil.h"
#include "QuietApplication.h"

namespace {

void send(const char *action, platform::Responder *target)
{
    platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), target, nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct Window {
    explicit Window(int rows)
    {
        document = bench::flatDocument(rows, [](int i) { return QStringLiteral("row %1").arg(i); });
        controller = bench::offscreenWindow(document.get(), QSize(1000, 700));
        controller->window()->show();
        paint();
    }
    // Made once a size, before any timing; kept to the end (closed after the application would crash).
    static Window &ofSize(int rows)
    {
        static std::map<int, Window *> windows;
        Window *&window = windows[rows];
        if (!window)
            window = new Window(rows);
        return *window;
    }
    void paint() { bench::paintWindow(controller); }
    CVItem *lastRow() const { return document->outline()->rootItem()->children().back().get(); }
    // Return on the last row: the new row's editor ended, its group closed, the window drawn.
    void addRow()
    {
        CVOutlineView *view = controller->outlineView();
        send("addItem:", view);
        view->endEditing();
        document->undoManager()->endAutomaticGrouping();
        QCoreApplication::processEvents();
        paint();
    }
    void undo()
    {
        document->undoManager()->undo();
        QCoreApplication::processEvents();
        paint();
    }
    void redo()
    {
        document->undoManager()->redo();
        QCoreApplication::processEvents();
        paint();
    }
    // Edit > Delete on the selected row, its group closed, the window drawn.
    void deleteRow()
    {
        send("delete:", controller->outlineView());
        document->undoManager()->endAutomaticGrouping();
        QCoreApplication::processEvents();
        paint();
    }
    void prepare()
    {
        CVOutlineView *view = controller->outlineView();
        view->endEditing();
        document->undoManager()->endAutomaticGrouping();
        view->setSelectedItem(lastRow());
        paint();
    }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
};

void BM_ReturnAfterLastRow(benchmark::State &state)
{
    Window &window = Window::ofSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window.prepare();
        state.ResumeTiming();
        window.addRow();
        state.PauseTiming();
        window.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReturnAfterLastRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_UndoReturnAfterLastRow(benchmark::State &state)
{
    Window &window = Window::ofSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window.prepare();
        window.addRow();
        state.ResumeTiming();
        window.undo();
    }
}
BENCHMARK(BM_UndoReturnAfterLastRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RedoReturnAfterLastRow(benchmark::State &state)
{
    Window &window = Window::ofSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window.prepare();
        window.addRow();
        window.undo();
        state.ResumeTiming();
        window.redo();
        state.PauseTiming();
        window.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RedoReturnAfterLastRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_DeleteLastRow(benchmark::State &state)
{
    Window &window = Window::ofSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window.prepare();
        state.ResumeTiming();
        window.deleteRow();
        state.PauseTiming();
        window.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteLastRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    // Each window's first rows added pay the editor's and the caches' first use, untimed.
    for (int rows : {1000, 10000, 100000}) {
        Window &window = Window::ofSize(rows);
        for (int i = 0; i < 3; ++i) {
            window.prepare();
            window.addRow();
            window.undo();
        }
    }
    // A row added among many siblings costs at most twice one added among 1,000.
    return bench::runWithRatios(
        &argc, argv,
        {{"Return after the last of 10,000 rows / of 1,000", "BM_ReturnAfterLastRow/10000", "BM_ReturnAfterLastRow/1000", 2.0},
         {"Return after the last of 100,000 rows / of 1,000", "BM_ReturnAfterLastRow/100000", "BM_ReturnAfterLastRow/1000", 2.0},
         {"undo of that Return, 10,000 rows / 1,000", "BM_UndoReturnAfterLastRow/10000", "BM_UndoReturnAfterLastRow/1000", 2.0},
         {"undo of that Return, 100,000 rows / 1,000", "BM_UndoReturnAfterLastRow/100000", "BM_UndoReturnAfterLastRow/1000",
          2.0},
         {"redo of that Return, 100,000 rows / 1,000", "BM_RedoReturnAfterLastRow/100000", "BM_RedoReturnAfterLastRow/1000",
          2.0},
         {"Delete of the last of 100,000 rows / of 1,000", "BM_DeleteLastRow/100000", "BM_DeleteLastRow/1000", 2.0}});
}
