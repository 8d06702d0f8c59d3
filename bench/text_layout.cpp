// Laying out many small cells (an outline's rows) at a fixed width, and
// laying out one of them again after an edit, against the full layout.
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int CellCount = 10000;
constexpr unsigned Seed = 20261212;
constexpr double CellWidth = 240;

// One row's text with its own layout and container. The storage and the container's rectangle are
// passed to the layout manager as bare pointers, so the cell keeps a reference to all three for as
// long as it may be laid out again.
struct Cell {
    Ref<TextStorage> storage;
    Ref<LayoutManager> layout;
    Ref<TextContainer> container;
};

// The texts are the same on every run: the seed is fixed, and the standard prescribes mt19937's
// output. Taking a remainder keeps that across standard libraries, which a std distribution would
// not promise.
std::vector<QString> cellTexts()
{
    static const QStringList words = QStringLiteral(
        "outline row note item project review draft meeting budget plan status agenda follow up call team "
        "summary idea list due date owner priority question answer check open closed").split(u' ');
    std::mt19937 rng(Seed);
    std::vector<QString> texts;
    for (int i = 0; i < CellCount; ++i) {
        // 1 to 3 lines at the cell width: 4 to 30 words.
        const int count = 4 + int(rng() % 27);
        QStringList line;
        for (int w = 0; w < count; ++w)
            line.append(words[int(rng() % unsigned(words.size()))]);
        texts.push_back(line.join(u' '));
    }
    return texts;
}

// Builds every cell anew, dropping those of the previous iteration, so characters typed there
// don't pile up in the next one. The summed height gives the caller a result that depends on each
// cell's layout.
double layOut(std::vector<Cell> &cells, const std::vector<QString> &texts)
{
    const AttributeDictionary attributes{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                                         {FontSizeAttributeName, 12.0}};
    double height = 0;
    cells.clear();
    cells.reserve(texts.size());
    for (const QString &text : texts) {
        // The height of 1e9 leaves the container practically unbounded downwards, so the width
        // alone decides where lines break and no text runs out of room.
        Cell cell{make<TextStorage>(text, attributes), make<LayoutManager>(), make<TextContainer>(QSizeF(CellWidth, 1e9))};
        cell.layout->setTextStorage(cell.storage.get());
        cell.layout->addTextContainer(cell.container);
        height += cell.layout->usedRectForTextContainer(cell.container.get()).height();
        cells.push_back(std::move(cell));
    }
    return height;
}

void BM_LayOutCellsThenRelayOneEditedCell(benchmark::State &state)
{
    const std::vector<QString> texts = cellTexts();
    std::vector<Cell> cells;
    double fullSeconds = 0, editSeconds = 0;
    int edits = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layOut(cells, texts));
        const auto t1 = std::chrono::steady_clock::now();
        // One typed character in one cell, then its height again, a hundred times over different cells.
        for (int i = 0; i < 100; ++i) {
            // Steps of 97 spread the edits over the outline: cells 0, 97, 194 and so on up to 99 ×
            // 97 = 9603. That stays below 10,000, so a hundred different cells are edited, once
            // each per iteration.
            Cell &cell = cells[size_t(i * 97 % CellCount)];
            // A range of length 0 replaces nothing, so this is a pure insertion in the middle of
            // the text.
            cell.storage->replaceCharactersInRangeWithString(Range(cell.storage->length() / 2, 0), QStringLiteral("x"));
            // Asking for the height belongs to the timed edit: it is what makes the new layout's
            // result needed.
            benchmark::DoNotOptimize(cell.layout->usedRectForTextContainer(cell.container.get()).height());
            ++edits;
        }
        const auto t2 = std::chrono::steady_clock::now();
        fullSeconds += std::chrono::duration<double>(t1 - t0).count();
        editSeconds += std::chrono::duration<double>(t2 - t1).count();
        // The reported time is the full layout's; the edits appear only in the counters.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Both averages are in seconds. Three iterations give 30,000 cells laid out and 300 edits to
    // divide by.
    const double perCell = fullSeconds / (double(CellCount) * double(state.iterations()));
    const double perEdit = editSeconds / double(edits);
    state.counters["us_per_cell"] = perCell * 1e6;
    state.counters["us_per_edited_cell"] = perEdit * 1e6;
    // An edit's re-layout against laying out the whole outline.
    state.counters["edit_to_full_ratio"] = perEdit / (perCell * CellCount);
    // Near 1 when an edit costs about as much as laying out one cell from nothing; the ratio above
    // is this one divided by 10,000.
    state.counters["edit_to_cell_ratio"] = perEdit / perCell;
}

BENCHMARK(BM_LayOutCellsThenRelayOneEditedCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is made, so this must come before
    // it. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
