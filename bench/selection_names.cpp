// Selecting every row of the generated 100,000-row outline (four levels)
// names the styles the style palette shows relative to the selection. Naming
// one selection at a time walks from every row up to the top, so a parent is
// named again for each row below it; naming them all at once names each
// row's style at each depth once. Both against reading every row's name once,
// in the same run.
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVSelection.h"
#include "Model/CVSelectionStyleNames.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVXMLImporter.h"
#include "support/OutlineFixture.h"

#include <QGuiApplication>

#include "BenchUtil.h"

namespace {

constexpr qsizetype RowCount = 100000;

struct Sample {
    platform::Ref<CVOutline> outline;
    QList<CVSelection> everyRow;
    std::vector<CVItem *> rows;

    Sample()
    {
        outline = platform::make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        if (!importer.loadXMLRepresentation(corvel::fixture::outlineXML(RowCount)))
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
    static Sample &shared()
    {
        static Sample sample;
        return sample;
    }
};

void BM_ReadEveryRowName(benchmark::State &state)
{
    Sample &s = Sample::shared();
    for (auto _ : state) {
        qsizetype characters = 0;
        for (CVItem *row : s.rows)
            characters += row->ownerNameForStyle(row->style()).size();
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(BM_ReadEveryRowName)->Unit(benchmark::kMillisecond);

void BM_NameSelectionsOneAtATime(benchmark::State &state)
{
    Sample &s = Sample::shared();
    for (auto _ : state)
        for (const CVSelection &selection : s.everyRow)
            s.outline->updateSelectionRelativeStyleNames(selection);
}
BENCHMARK(BM_NameSelectionsOneAtATime)->Unit(benchmark::kMillisecond);

void BM_NameSelectionsAtOnce(benchmark::State &state)
{
    Sample &s = Sample::shared();
    for (auto _ : state)
        CVUpdateSelectionRelativeStyleNames(s.outline.get(), s.everyRow);
}
BENCHMARK(BM_NameSelectionsAtOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBStartup::runLoadHooks();
    platform::setLogHandler([](const QString &) {});
    return bench::runWithRatios(&argc, argv,
                                {{"select all 100,000 rows, named at once / reading every row's name", "BM_NameSelectionsAtOnce",
                                  "BM_ReadEveryRowName"},
                                 {"select all 100,000 rows, named one selection at a time / reading every row's name",
                                  "BM_NameSelectionsOneAtATime", "BM_ReadEveryRowName"}});
}
