// Selecting every row of the generated 100,000-row outline (four levels)
// names the styles the style palette shows relative to the selection. Naming
// one selection at a time walks from every row up to the top, so a parent is
// named again for each row below it; naming them all at once names each
// row's style at each depth once. Both against reading every row's name once,
// in the same run. With CORVEL_BENCH_MILLION=1 also at 1,000,000 rows, with
// the ratio of naming at once there to naming at 100,000 (goal: linear, 12x).
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVSelection.h"
#include "Model/CVSelectionStyleNames.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVXMLImporter.h"
#include "support/OutlineFixture.h"

#include <QGuiApplication>

#include <memory>

#include "BenchUtil.h"

namespace {

struct Sample {
    platform::Ref<CVOutline> outline;
    QList<CVSelection> everyRow;
    std::vector<CVItem *> rows;

    explicit Sample(qsizetype rowCount)
    {
        outline = platform::make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        if (!importer.loadXMLRepresentation(corvel::fixture::outlineXML(rowCount)))
            qFatal("the fixture was refused");
        outline->cancelQueuedNotifications();
        outline->rootItem()->iterateDescendents([&](CVItem *row) {
            rows.push_back(row);
            everyRow.append(CVSelection(row, nullptr, 0));
            return false;
        });
        // Styles are made on first naming; every measured pass finds them made.
        CVUpdateSelectionRelativeStyleNames(outline.get(), everyRow);
    }
    // One outline at a time: a million rows and 100,000 together would
    // measure the smaller one with a cold cache of the larger.
    static Sample &shared(qsizetype rowCount)
    {
        static std::unique_ptr<Sample> sample;
        if (!sample || qsizetype(sample->rows.size()) != rowCount) {
            sample.reset();
            sample = std::make_unique<Sample>(rowCount);
        }
        return *sample;
    }
};

void BM_ReadEveryRowName(benchmark::State &state)
{
    Sample &s = Sample::shared(state.range(0));
    for (auto _ : state) {
        qsizetype characters = 0;
        for (CVItem *row : s.rows)
            characters += row->ownerNameForStyle(row->style()).size();
        benchmark::DoNotOptimize(characters);
    }
}
void BM_NameSelectionsOneAtATime(benchmark::State &state)
{
    Sample &s = Sample::shared(state.range(0));
    for (auto _ : state)
        for (const CVSelection &selection : s.everyRow)
            s.outline->updateSelectionRelativeStyleNames(selection);
}
void BM_NameSelectionsAtOnce(benchmark::State &state)
{
    Sample &s = Sample::shared(state.range(0));
    for (auto _ : state)
        CVUpdateSelectionRelativeStyleNames(s.outline.get(), s.everyRow);
}

// Grouped by size, so each outline is read once.
void registerAll()
{
    for (qsizetype rows : bench::rowCounts({100000})) {
        benchmark::RegisterBenchmark("BM_ReadEveryRowName", BM_ReadEveryRowName)->Arg(rows)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_NameSelectionsOneAtATime", BM_NameSelectionsOneAtATime)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_NameSelectionsAtOnce", BM_NameSelectionsAtOnce)->Arg(rows)->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBStartup::runLoadHooks();
    platform::setLogHandler([](const QString &) {});
    registerAll();
    std::vector<bench::Ratio> ratios;
    const std::vector<qsizetype> counts = bench::rowCounts({100000});
    for (qsizetype rows : counts) {
        const std::string n = "/" + std::to_string(rows), of = " (" + std::to_string(rows) + " rows)";
        ratios.push_back({"select all, named at once / reading every row's name" + of, "BM_NameSelectionsAtOnce" + n,
                          "BM_ReadEveryRowName" + n});
        ratios.push_back({"select all, named one selection at a time / reading every row's name" + of,
                          "BM_NameSelectionsOneAtATime" + n, "BM_ReadEveryRowName" + n});
    }
    // Ten times the rows may cost ten times the time, and 20% more.
    if (counts.size() > 1) {
        const std::string large = "/" + std::to_string(counts.back()), small = "/" + std::to_string(counts.front());
        ratios.push_back({"BM_NameSelectionsAtOnce: " + std::to_string(counts.back()) + " / " + std::to_string(counts.front()) + " rows",
                          "BM_NameSelectionsAtOnce" + large, "BM_NameSelectionsAtOnce" + small,
                          1.2 * double(counts.back()) / double(counts.front())});
    }
    return bench::runWithRatios(&argc, argv, ratios);
}
