// Sorts 100,000 sibling rows by a text column and by a number column, and
// undoes the text sort, against a plain std::stable_sort of the same keys
// measured in the same run.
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
#include <random>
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

    Fixture()
    {
        std::mt19937 random(12345);
        outline = platform::make<CVOutline>(&document);
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(number.get());
        platform::UndoManager::DisabledRegistration quiet(document.undoManager());
        for (int r = 0; r < RowCount; ++r) {
            auto row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            // Few distinct values, so ties (and stability) matter.
            texts.push_back(QStringLiteral("Row %1").arg(random() % 20000));
            numbers.emplace_back(qint64(random() % 5000));
            row->setValueForColumn(platform::make<CVTextStorage>(texts.back()), outline->outlineColumn());
            row->setValueForColumn(numbers.back(), number.get());
        }
        outline->flushQueuedNotifications();
    }
    static Fixture &shared()
    {
        static Fixture fixture;
        return fixture;
    }
};

// Sorts inside an undo group; the group's close (which flushes notices) and
// the undo that restores the order are not timed.
void sortRows(benchmark::State &state, CVColumn *column)
{
    Fixture &f = Fixture::shared();
    platform::UndoManager *um = f.document.undoManager();
    for (auto _ : state) {
        um->beginUndoGrouping();
        f.outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({column}, {-1}, false);
        state.PauseTiming();
        um->endUndoGrouping();
        um->undo();
        um->removeAllActions();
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
    return bench::runWithRatios(&argc, argv,
                                {{"sort by text / stable_sort of the texts", "BM_SortByText", "BM_StableSortTextKeys"},
                                 {"sort by number / stable_sort of the numbers", "BM_SortByNumber", "BM_StableSortNumberKeys"},
                                 {"undo of the text sort / stable_sort of the texts", "BM_UndoTextSort", "BM_StableSortTextKeys"}});
}
