// Walks 100,000 sibling rows forwards and backwards by their sibling steps,
// against a walk over the children array itself, measured in the same run.
#include "BenchUtil.h"

#include "Model/CVItem.h"
#include "Model/CVOutline.h"

#include <QCoreApplication>

namespace {

constexpr int RowCount = 100000;

// One outline shared by the three walks, which only read it, so the order they run in does not
// change what they measure.
struct Fixture {
    platform::Ref<CVOutline> outline;

    Fixture()
    {
        outline = platform::make<CVOutline>(nullptr);
        for (int r = 0; r < RowCount; ++r)
            outline->rootItem()->addChildItem(outline->newItem().get());
        // Delivers the notices queued by 100,000 adds here, so none are left pending when a walk
        // is timed.
        outline->flushQueuedNotifications();
    }
    static Fixture &shared()
    {
        // Built on the first call, by whichever benchmark runs first.
        static Fixture fixture;
        return fixture;
    }
};

void BM_NextSiblingWalk(benchmark::State &state)
{
    // Fetched ahead of the loop so that building the rows is not timed.
    CVItem *root = Fixture::shared().outline->rootItem();
    for (auto _ : state) {
        qsizetype count = 0;
        // Takes one step per row until the null after the last. If a step searched the siblings
        // from the start, the walk would make about 5 billion looks instead of 100,000.
        for (CVItem *row = root->firstChild(); row; row = row->nextSibling())
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_NextSiblingWalk)->Unit(benchmark::kMillisecond);

void BM_PreviousSiblingWalk(benchmark::State &state)
{
    CVItem *root = Fixture::shared().outline->rootItem();
    for (auto _ : state) {
        qsizetype count = 0;
        // back() needs at least one child, so RowCount must stay above zero.
        for (CVItem *row = root->children().back().get(); row; row = row->previousSibling())
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PreviousSiblingWalk)->Unit(benchmark::kMillisecond);

void BM_ChildrenArrayWalk(benchmark::State &state)
{
    CVItem *root = Fixture::shared().outline->rootItem();
    for (auto _ : state) {
        qsizetype count = 0;
        for (const auto &child : root->children()) {
            // Forces each pointer to be read; otherwise the loop could shrink to a plain count.
            benchmark::DoNotOptimize(child.get());
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ChildrenArrayWalk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names must match the registered benchmarks; no limit is given for either ratio.
    return bench::runWithRatios(&argc, argv,
                                {{"next-sibling walk / children array walk", "BM_NextSiblingWalk", "BM_ChildrenArrayWalk"},
                                 {"previous-sibling walk / children array walk", "BM_PreviousSiblingWalk",
                                  "BM_ChildrenArrayWalk"}});
}
