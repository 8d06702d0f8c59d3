// Sorts 100,000 sibling rows by a text column and by a number column, and
// undoes the text sort, against a plain std::stable_sort of the same keys
// measured in the same run. After every iteration it checks, untimed, that
// the outline still has its columns and that the rows are in the order the
// step should leave them; a fixture that is not what it seems fails the run.
#include "BenchUtil.h"

#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentDelegate.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int RowCount = 100000;

class BenchDocument : public CVDocumentInterface {
public:
    BenchDocument() : m_undoManager(platform::make<platform::UndoManager>()) { m_undoManager->setGroupsByEvent(false); }
    ~BenchDocument() override { m_undoManager->removeAllActions(); }
    platform::UndoManager *undoManager() const override { return m_undoManager.get(); }
    CVDocumentDelegate *delegate() const override { return nullptr; }

private:
    platform::Ref<platform::UndoManager> m_undoManager;
};

struct Fixture {
    BenchDocument document;
    platform::Ref<CVOutline> outline;
    platform::Ref<CVColumn> number;
    std::vector<QString> texts;
    std::vector<platform::DecimalNumber> numbers;

    std::vector<CVItem *> original; // the rows in the order they were made
    std::unordered_map<const CVItem *, size_t> originalIndex;
    QList<CVColumn *> columns;

    Fixture()
    {
        std::mt19937 random(12345);
        platform::UndoManager::DisabledRegistration quiet(document.undoManager());
        outline = platform::make<CVOutline>(&document);
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(number.get());
        for (int r = 0; r < RowCount; ++r) {
            auto row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            // Few distinct values, so ties (and stability) matter.
            texts.push_back(QStringLiteral("Row %1").arg(random() % 20000));
            numbers.emplace_back(qint64(random() % 5000));
            row->setValueForColumn(platform::make<CVTextStorage>(texts.back()), outline->outlineColumn());
            row->setValueForColumn(numbers.back(), number.get());
            originalIndex[row.get()] = original.size();
            original.push_back(row.get());
        }
        outline->flushQueuedNotifications();
        columns = outline->columns();
    }
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

bool g_fixtureBroken = false;

// Reports a broken fixture: the run goes on to print what it has, then fails.
bool fixtureHolds(benchmark::State &state, bool condition, const char *what)
{
    if (condition)
        return true;
    std::fprintf(stderr, "bench_row_sort: %s\n", what);
    g_fixtureBroken = true;
    state.SkipWithError(what);
    return false;
}

bool columnsIntact(benchmark::State &state)
{
    const Fixture &f = Fixture::shared();
    return fixtureHolds(state, f.outline->columns() == f.columns && f.outline->outlineColumn() && f.columns.contains(f.number.get()),
                        "the outline lost its columns");
}

bool inOriginalOrder(benchmark::State &state)
{
    const Fixture &f = Fixture::shared();
    const CVItem::Children &rows = f.outline->rootItem()->children();
    bool same = rows.size() == f.original.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i].get() == f.original[i];
    return fixtureHolds(state, same, "undo did not give back the rows' first order");
}

// Ascending by the column (ordering -1), ties kept in their first order.
bool sortedAscending(benchmark::State &state, CVColumn *column)
{
    const Fixture &f = Fixture::shared();
    const CVItem::Children &rows = f.outline->rootItem()->children();
    bool sorted = rows.size() == f.original.size();
    for (size_t i = 1; sorted && i < rows.size(); ++i) {
        const int c = rows[i - 1]->valueForColumn(column).compare(rows[i]->valueForColumn(column));
        sorted = c < 0 || (c == 0 && f.originalIndex.at(rows[i - 1].get()) < f.originalIndex.at(rows[i].get()));
    }
    return fixtureHolds(state, sorted, "the rows are not sorted by the column after sorting");
}

// Sorts inside an undo group; the group's close (which flushes notices) and
// the undo that restores the order are not timed.
void sortRows(benchmark::State &state, CVColumn *column)
{
    Fixture &f = Fixture::shared();
    platform::UndoManager *um = f.document.undoManager();
    if (!fixtureHolds(state, um->groupingLevel() == 0 && !um->canUndo(), "an undo group is open or holds actions before sorting"))
        return;
    for (auto _ : state) {
        um->beginUndoGrouping();
        f.outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({column}, {-1}, false);
        state.PauseTiming();
        um->endUndoGrouping();
        if (!sortedAscending(state, column))
            break;
        um->undo();
        um->removeAllActions();
        if (!columnsIntact(state) || !inOriginalOrder(state))
            break;
        state.ResumeTiming();
    }
}

void BM_SortByText(benchmark::State &state)
{
    sortRows(state, Fixture::shared().outline->outlineColumn());
}
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond);

void BM_SortByNumber(benchmark::State &state)
{
    sortRows(state, Fixture::shared().number.get());
}
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond);

void BM_UndoTextSort(benchmark::State &state)
{
    Fixture &f = Fixture::shared();
    platform::UndoManager *um = f.document.undoManager();
    for (auto _ : state) {
        state.PauseTiming();
        um->beginUndoGrouping();
        f.outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({f.outline->outlineColumn()}, {-1}, false);
        um->endUndoGrouping();
        state.ResumeTiming();
        um->undo();
        state.PauseTiming();
        um->removeAllActions();
        if (!columnsIntact(state) || !inOriginalOrder(state))
            break;
        state.ResumeTiming();
    }
}
// Few iterations: each one sorts again, untimed, before the timed undo.
BENCHMARK(BM_UndoTextSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StableSortTextKeys(benchmark::State &state)
{
    const std::vector<QString> &keys = Fixture::shared().texts;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> copy = keys;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(),
                         [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortTextKeys)->Unit(benchmark::kMillisecond);

void BM_StableSortNumberKeys(benchmark::State &state)
{
    const std::vector<platform::DecimalNumber> &keys = Fixture::shared().numbers;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<platform::DecimalNumber> copy = keys;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(),
                         [](const platform::DecimalNumber &a, const platform::DecimalNumber &b) { return a.compare(b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortNumberKeys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sorting at most 3x a bare stable sort of the same keys; undo no slower than the sort.
    const int status = bench::runWithRatios(&argc, argv,
                                            {{"sort by text / stable_sort of the texts", "BM_SortByText", "BM_StableSortTextKeys", 3.0},
                                             {"sort by number / stable_sort of the numbers", "BM_SortByNumber", "BM_StableSortNumberKeys", 3.0},
                                             {"undo of the text sort / sort by text", "BM_UndoTextSort", "BM_SortByText", 1.0}});
    return g_fixtureBroken ? 1 : status;
}
