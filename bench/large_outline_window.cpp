// The document window on the shared generated outline (tests/support/
// OutlineFixture.h: five typed columns, notes, four levels) of 100,000 rows,
// and 1,000,000 with CORVEL_BENCH_MILLION=1, what a user waits for:
// - opening the file to the first paint of its window, against reading it
//   alone through the same document;
// - Save from the window (the "saveDocument:" action) against what cvconvert
//   runs to write the same outline (the exporter and the atomic write);
// - the first OPML export of a document just opened (as the export panel
//   and the scripting command write it) against the same native write;
// - Select All, Expand All and Collapse All (of a whole selection) sent to
//   the outline view, up to the window having drawn again, against reading
//   the file, and at a million rows against 100,000 (linear within 20%);
// - the heap the open document and its window hold per row.
// Select All, Expand All and Collapse All also print their slowest wall time, whose goal
// is a second whatever the size. The inspectors are installed as in the
// application, so they follow the selection.
#include "Application/CVDocument.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVPanels.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/FileWrapper.h"
#include "XML/CVXMLExporter.h"
#include "support/OutlineFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "BenchUtil.h"
#include "FlatWindow.h"
#include "FixtureDocument.h"
#include "HeapCounter.h"
#include "QuietApplication.h"

namespace {

using bench::directory;
using bench::fixtureFile;
using bench::readDocument;

QString label(const char *what, qsizetype rows)
{
    return QStringLiteral("%1 (%2 rows)").arg(QLatin1String(what)).arg(rows);
}

CVWindowController *windowOf(CVDocument *document)
{
    document->makeWindowControllers();
    auto *controller = dynamic_cast<CVWindowController *>(document->windowControllers().front().get());
    controller->window()->setAttribute(Qt::WA_DontShowOnScreen);
    controller->window()->resize(1000, 700);
    return controller;
}

void send(const char *action, platform::Responder *target)
{
    platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), target, nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// An open document with its window, the file's copy as its own file.
struct OpenWindow {
    explicit OpenWindow(qsizetype rows)
    {
        const QString copy = directory().filePath(QStringLiteral("saved.cv3"));
        QFile::remove(copy);
        QFile::copy(fixtureFile(rows), copy);
        document = readDocument(copy);
        controller = windowOf(document.get());
        bench::paintWindow(controller);
    }
    ~OpenWindow() { document->close(); }
    platform::Ref<CVDocument> document;
    CVWindowController *controller = nullptr;
};

void BM_OpenToFirstPaint(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    const QString file = fixtureFile(rows);
    for (auto _ : state) {
        const long long before = bench::heap::inUse();
        platform::Ref<CVDocument> document = readDocument(file);
        bench::paintWindow(windowOf(document.get()));
        state.PauseTiming();
        if (bench::heap::available())
            bench::recordMeasure(label("heap bytes per row with the window open", rows).toStdString(),
                                 double(bench::heap::inUse() - before) / double(rows));
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
}

// cvconvert's write of the same outline: the exporter and the atomic write.
void BM_ExporterWrite(benchmark::State &state)
{
    platform::Ref<CVDocument> document = readDocument(fixtureFile(state.range(0)));
    const QString target = directory().filePath(QStringLiteral("exported.cv3"));
    for (auto _ : state) {
        CVXMLExporter exporter(document->outline(), CVXMLExporter::SaveAsOperation);
        platform::Ref<platform::FileWrapper> wrapper = exporter.writeToFileWrapper();
        if (!wrapper || !wrapper->writeToFileAtomicallyUpdateFilenames(target, true, false))
            state.SkipWithError("the exporter could not write");
    }
    document->close();
}

// The first export of a freshly opened document: what reading the cells for
// it costs the first time (the document opened is not counted).
void BM_FirstOPMLExportFromWindow(benchmark::State &state)
{
    const QString target = directory().filePath(QStringLiteral("exported.opml"));
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenWindow>(state.range(0));
        CVDocument *document = open->document.get();
        const QString type = document->fileType();
        document->setFileType(CVOPMLDocumentType);
        state.ResumeTiming();
        bool ok = false;
        document->saveToFile(target, platform::Document::SaveToOperation,
                             [&ok](platform::Document *, bool success) { ok = success; });
        state.PauseTiming();
        document->setFileType(type);
        document->clearFileWrapperToWrite();
        if (!ok) {
            state.SkipWithError(("the export failed: " + document->lastError().toStdString()).c_str());
            break;
        }
        open.reset();
        state.ResumeTiming();
    }
}

void BM_SaveFromWindow(benchmark::State &state)
{
    OpenWindow open(state.range(0));
    for (auto _ : state)
        send("saveDocument:", open.document.get());
}

// Wall time of one step, as a figure whose goal is a second: the slowest
// time, since the first one (rows of the view made, styles worked out) is
// the one a user meets.
template <typename Step>
void timeStep(const char *what, qsizetype rows, Step step)
{
    static std::map<std::string, double> slowest;
    QElapsedTimer timer;
    timer.start();
    step();
    const std::string name = label(what, rows).toStdString();
    double &worst = slowest[name];
    worst = std::max(worst, double(timer.nsecsElapsed()) / 1e9);
    // A second up to 100,000 rows, five seconds at a million.
    bench::recordMeasure(name, worst, rows > 100000 ? 5.0 : 1.0);
}

void BM_SelectAllExpanded(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    OpenWindow open(rows);
    CVOutlineView *view = open.controller->outlineView();
    send("expandAll:", view);
    bench::paintWindow(open.controller);
    for (auto _ : state) {
        timeStep("select all seconds, every row shown", rows, [&] {
            send("selectAll:", view);
            bench::paintWindow(open.controller);
        });
        state.PauseTiming();
        view->deselectAll();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_ExpandAll(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    OpenWindow open(rows);
    CVOutlineView *view = open.controller->outlineView();
    for (auto _ : state) {
        timeStep("expand all seconds", rows, [&] {
            send("expandAll:", view);
            bench::paintWindow(open.controller);
        });
        state.PauseTiming();
        send("collapseAll:", view);
        bench::paintWindow(open.controller);
        state.ResumeTiming();
    }
}

// Collapse All over a whole selection, as after Select All: the selection
// is cleaned of every row the collapse hides.
void BM_CollapseAllSelected(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    OpenWindow open(rows);
    CVOutlineView *view = open.controller->outlineView();
    for (auto _ : state) {
        state.PauseTiming();
        send("expandAll:", view);
        send("selectAll:", view);
        bench::paintWindow(open.controller);
        state.ResumeTiming();
        timeStep("collapse all seconds, every row selected", rows, [&] {
            send("collapseAll:", view);
            bench::paintWindow(open.controller);
        });
    }
}

std::vector<qsizetype> rowCounts()
{
    return bench::rowCounts({100000});
}

// Grouped by size, so each size's file is written once.
void registerAll()
{
    for (qsizetype rows : rowCounts()) {
        const auto add = [rows](const char *name, void (*fn)(benchmark::State &)) {
            benchmark::RegisterBenchmark(name, fn)->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(rows >= 1000000 ? 1 : 2);
        };
        add("BM_Read", bench::readFixture);
        add("BM_OpenToFirstPaint", BM_OpenToFirstPaint);
        add("BM_ExporterWrite", BM_ExporterWrite);
        add("BM_SaveFromWindow", BM_SaveFromWindow);
        add("BM_FirstOPMLExportFromWindow", BM_FirstOPMLExportFromWindow);
        add("BM_SelectAllExpanded", BM_SelectAllExpanded);
        add("BM_ExpandAll", BM_ExpandAll);
        add("BM_CollapseAllSelected", BM_CollapseAllSelected);
    }
}

std::vector<bench::Ratio> ratios()
{
    std::vector<bench::Ratio> all;
    for (qsizetype rows : rowCounts()) {
        const std::string n = "/" + std::to_string(rows);
        const std::string of = " (" + std::to_string(rows) + " rows)";
        all.push_back({"open to first paint / read" + of, "BM_OpenToFirstPaint" + n, "BM_Read" + n});
        all.push_back({"save from the window / cvconvert's write" + of, "BM_SaveFromWindow" + n, "BM_ExporterWrite" + n, 1.5});
        all.push_back({"first OPML export from the window / cvconvert's write" + of, "BM_FirstOPMLExportFromWindow" + n,
                       "BM_ExporterWrite" + n, 2.0});
        all.push_back({"select all, every row shown / read" + of, "BM_SelectAllExpanded" + n, "BM_Read" + n});
        all.push_back({"expand all / read" + of, "BM_ExpandAll" + n, "BM_Read" + n});
        all.push_back({"collapse all, every row selected / read" + of, "BM_CollapseAllSelected" + n, "BM_Read" + n});
    }
    // Ten times the rows may cost ten times the time, and 20% more.
    const std::vector<qsizetype> counts = rowCounts();
    if (counts.size() > 1) {
        const std::string large = "/" + std::to_string(counts.back()), small = "/" + std::to_string(counts.front());
        const double goal = 1.2 * double(counts.back()) / double(counts.front());
        for (const char *command : {"BM_SelectAllExpanded", "BM_ExpandAll", "BM_CollapseAllSelected"})
            all.push_back({std::string(command) + ": " + std::to_string(counts.back()) + " / " + std::to_string(counts.front())
                               + " rows",
                           command + large, command + small, goal});
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    // The inspectors follow the selection as in the application.
    CVPanels::install();
    // The export writes through the writers the application installs.
    CVDocumentExchange::registerReadersAndWriters();
    registerAll();
    return bench::runWithRatios(&argc, argv, ratios());
}
