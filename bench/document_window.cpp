// The document window on a large outline: opening a 100,000-row file up to
// the first paint of its window against reading the file alone, and one
// insertion under a 100,000-child parent against reloading the whole view.
#include "BenchUtil.h"
#include "FlatWindow.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/Foundation/UndoManager.h"
#include "XML/CVXMLExporter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Measures the document window on a large flat outline, always against a baseline timed in the
// same run. Opening is timed from a file that largeFile() writes once, with and without making and
// painting a window. Insertion, Select All and reload each work on their own BoundDocument, filled
// in memory and already painted, so that only the change to a live window is timed. Work that
// restores the starting state runs with the clock paused.
constexpr int RowCount = 100000;

// Appends the rows "Row 0" to "Row 99999" to the root. Undo registration stays off until the
// function returns, so the filling leaves no undo steps.
void fill(CVDocument *document)
{
    CVOutline *outline = document->outline();
    platform::UndoManager::DisabledRegistration off(document->undoManager());
    for (int i = 0; i < RowCount; ++i) {
        platform::Ref<CVItem> row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Row %1").arg(i)).get()),
                               outline->outlineColumn());
    }
}

const QString &largeFile()
{
    // Declared before path because the initializer below writes into it; the folder and its file
    // stay until the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("large.cv3"));
        auto document = platform::make<CVDocument>();
        fill(document.get());
        CVXMLExporter exporter(document->outline(), CVXMLExporter::SaveAsOperation);
        exporter.setShouldWriteAsWrapper(false);
        exporter.writeToFileWrapper()->writeToFileAtomicallyUpdateFilenames(file, true, false, nullptr);
        return file;
    }();
    return path;
}

void BM_ReadOnly(benchmark::State &state)
{
    // The first call writes the file, so it has to come before the timed loop.
    const QString file = largeFile();
    for (auto _ : state) {
        // The Ref is dropped at the end of each pass with the clock running, here and in
        // BM_OpenToFirstPaint, so both sides of the ratio include it.
        auto document = platform::make<CVDocument>();
        benchmark::DoNotOptimize(document->readFromFile(file, CVXMLDocumentType));
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstPaint(benchmark::State &state)
{
    const QString file = largeFile();
    for (auto _ : state) {
        auto document = platform::make<CVDocument>();
        document->readFromFile(file, CVXMLDocumentType);
        document->makeWindowControllers();
        auto *controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
        // Set before anything could show the window, so it never reaches a screen.
        controller->window()->setAttribute(Qt::WA_DontShowOnScreen);
        controller->window()->resize(720, 480);
        // Lays out the cells and draws the visible rectangle into an image, which stands for the
        // first paint without waiting for the event loop.
        bench::paintWindow(controller, QSize(720, 480));
        state.PauseTiming();
        document->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond);

// A filled document with its window, painted once up front so that the first layout is not charged
// to the benchmark using it. The controller is a bare pointer taken from the document's list, to
// be used only while the document is open; the destructor closes the document before the Ref lets
// go of it.
struct BoundDocument {
    BoundDocument()
    {
        document = platform::make<CVDocument>();
        fill(document.get());
        document->makeWindowControllers();
        controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
        controller->window()->setAttribute(Qt::WA_DontShowOnScreen);
        controller->window()->resize(720, 480);
        bench::paintWindow(controller, QSize(720, 480));
    }
    ~BoundDocument() { document->close(); }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
};

void BM_InsertUnderLargeParent(benchmark::State &state)
{
    BoundDocument bound;
    CVOutline *outline = bound.document->outline();
    // Declared after bound, so it is destroyed first, while the document still exists.
    platform::UndoManager::DisabledRegistration off(bound.document->undoManager());
    for (auto _ : state) {
        platform::Ref<CVItem> row = outline->newItem();
        // Index 50,000 leaves half of the siblings behind the new row.
        outline->rootItem()->insertChildItemAtIndex(row.get(), RowCount / 2); // its notice updates the view
        bound.controller->outlineView()->layoutCells();
        state.PauseTiming();
        // Brings the parent back to 100,000 children, so every pass inserts into the same outline.
        // The layout that follows takes up the deletion while the clock is stopped, leaving the
        // next timed layout only the insertion.
        outline->deleteItems({row.get()});
        bound.controller->outlineView()->layoutCells();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertUnderLargeParent)->Unit(benchmark::kMillisecond);

// The baseline of two ratios: the outline does not change between passes, so each one repeats the
// same full reload and layout.
void BM_ReloadLargeParent(benchmark::State &state)
{
    BoundDocument bound;
    for (auto _ : state) {
        bound.controller->outlineView()->reloadData();
        bound.controller->outlineView()->layoutCells();
    }
}
BENCHMARK(BM_ReloadLargeParent)->Unit(benchmark::kMillisecond);

// Select All in a window of 100,000 rows, up to the inspectors and palette
// having read the selection's styles (one per row), against a reload.
void BM_SelectAllInWindow(benchmark::State &state)
{
    BoundDocument bound;
    CVOutlineView *view = bound.controller->outlineView();
    for (auto _ : state) {
        view->selectAll(nullptr);
        // Work that the selection change posted to the event queue runs here, inside the timing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Each pass must start with nothing selected, and the events this causes are handled
        // before the clock resumes so that they do not spill into the next pass.
        view->deselectAll();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAllInWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs after the application exists and before any benchmark makes a document.
    platform::StartupHooks::run();
    // These names must match the registered functions. When a command-line filter leaves out one
    // side of a ratio, that ratio is not printed.
    return bench::runWithRatios(&argc, argv,
                                {{"open to first paint vs reading alone", "BM_OpenToFirstPaint", "BM_ReadOnly"},
                                 {"one insertion vs a reload", "BM_InsertUnderLargeParent", "BM_ReloadLargeParent"},
                                 {"select all vs a reload", "BM_SelectAllInWindow", "BM_ReloadLargeParent"}});
}
