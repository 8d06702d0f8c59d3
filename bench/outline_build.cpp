// Builds outlines of 10,000 and 100,000 rows (and 1,000,000 with
// CORVEL_BENCH_MILLION=1) of five rich-text columns with short texts and
// compares time and memory with a plain vector of structs holding the same
// strings, measured in the same run; then releases them, against building.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"

#include "BenchUtil.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <chrono>
#include <malloc.h>
#include <vector>

namespace {

// Both sides of the comparison use this count. buildOutline adds ColumnCount - 2 columns and then
// writes to columns()[0] through columns()[ColumnCount - 1], so it relies on a new outline already
// having two columns of its own.
constexpr int ColumnCount = 5;

// Row 12, column 3 gives "r12c3". The plain rows and the outline both take their text from here,
// so they hold equal strings and the ratios compare only the structures around them.
QString cellText(int row, int column)
{
    return QStringLiteral("r%1c%2").arg(QString::number(row), QString::number(column));
}

// Bytes glibc's malloc counts as allocated at this moment. One reading means little alone: callers
// subtract a reading taken before the build from one taken while the result is still alive.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

struct PlainRow {
    std::array<QString, ColumnCount> cells;
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

platform::Ref<CVOutline> buildOutline(int rowCount)
{
    auto outline = platform::make<CVOutline>(nullptr);
    for (int c = 0; c < ColumnCount - 2; ++c)
        outline->addColumn(platform::make<CVColumn>(CVRichTextColumnType, outline.get(), QString()).get());
    const QList<CVColumn *> columns = outline->columns();
    CVItem *root = outline->rootItem();
    for (int r = 0; r < rowCount; ++r) {
        auto row = outline->newItem();
        // The row joins the root before its cells are set; the local reference ends with the loop
        // pass, so from then on the tree keeps the row.
        root->addChildItem(row.get());
        for (int c = 0; c < ColumnCount; ++c)
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(cellText(r, c))), columns[c]);
    }
    return outline;
}

// Each iteration builds the plain rows and then the outline, so both meet the same conditions.
// Only the outline's time becomes the benchmark's own time; the plain rows show up in the
// counters.
void BM_OutlineBuild(benchmark::State &state)
{
    const int RowCount = int(state.range(0));
    double baselineSeconds = 0, outlineSeconds = 0;
    double baselineBytes = 0, outlineBytes = 0;
    for (auto _ : state) {
        {
            const size_t before = heapInUse();
            const auto start = std::chrono::steady_clock::now();
            std::vector<PlainRow> rows;
            // Room for every row is taken at once, so the baseline's time has no regrowing and
            // moving of rows in it.
            rows.reserve(RowCount);
            for (int r = 0; r < RowCount; ++r) {
                PlainRow row;
                for (int c = 0; c < ColumnCount; ++c)
                    row.cells[size_t(c)] = cellText(r, c);
                rows.push_back(std::move(row));
            }
            // The clock is read before the heap, so counting the heap is not timed. The block's
            // end frees the rows before the outline's first heap reading.
            baselineSeconds += seconds(std::chrono::steady_clock::now() - start);
            baselineBytes += double(heapInUse() - before);
            benchmark::DoNotOptimize(rows.data());
        }
        {
            const size_t before = heapInUse();
            const auto start = std::chrono::steady_clock::now();
            auto outline = buildOutline(RowCount);
            const double elapsed = seconds(std::chrono::steady_clock::now() - start);
            outlineSeconds += elapsed;
            // The benchmark is registered with UseManualTime, so each iteration has to report its
            // own time here.
            state.SetIterationTime(elapsed);
            outlineBytes += double(heapInUse() - before);
            benchmark::DoNotOptimize(outline.get());
        }
    }
    const double n = double(state.iterations());
    state.counters["baseline_ms"] = 1000 * baselineSeconds / n;
    state.counters["outline_ms"] = 1000 * outlineSeconds / n;
    // Both sums cover the same iterations, so their quotient needs no division by n, unlike the
    // averages around it.
    state.counters["time_ratio"] = outlineSeconds / baselineSeconds;
    state.counters["baseline_bytes_per_row"] = baselineBytes / n / RowCount;
    state.counters["outline_bytes_per_row"] = outlineBytes / n / RowCount;
    state.counters["memory_ratio"] = outlineBytes / baselineBytes;
}

void BM_OutlineRelease(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        platform::Ref<CVOutline> outline = buildOutline(int(state.range(0)));
        state.ResumeTiming();
        // Drops the only reference held here, so the timed part is the outline's release; building
        // it happened while the timer was paused.
        outline = nullptr;
    }
}

std::vector<int> rowCounts()
{
    std::vector<int> counts{10000, 100000};
    // Only the value 1 adds the million rows; an unset or non-numeric variable reads as 0.
    if (qEnvironmentVariableIntValue("CORVEL_BENCH_MILLION") == 1)
        counts.push_back(1000000);
    return counts;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<bench::Ratio> ratios;
    for (int rows : rowCounts()) {
        const int iterations = rows >= 1000000 ? 1 : 3;
        benchmark::RegisterBenchmark("BM_OutlineBuild", BM_OutlineBuild)->Arg(rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
        benchmark::RegisterBenchmark("BM_OutlineRelease", BM_OutlineRelease)->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        // The argument is part of the name a ratio refers to: 10,000 rows compares
        // BM_OutlineRelease/10000 with BM_OutlineBuild/10000.
        const std::string n = "/" + std::to_string(rows);
        ratios.push_back({"release / build (" + std::to_string(rows) + " rows)", "BM_OutlineRelease" + n, "BM_OutlineBuild" + n});
    }
    return bench::runWithRatios(&argc, argv, ratios, true);
}
