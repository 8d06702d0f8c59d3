// A batch find over 100,000 rows with three rich-text columns against a bare
// case-insensitive QString::indexOf loop over the same strings.
#include "BenchUtil.h"

#include "Interface/CVBatchFindController.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"
#include "Model/CVTextStorage.h"

#include <QApplication>

#include <random>
#include <vector>

using namespace platform;

namespace {

// Times a find for one word across a generated outline and, as the yardstick, a plain scan of the
// same strings. One shared Document, built on first use, holds the outline, a flat list of the
// texts put in its cells and the number of matches counted from that list. BM_BatchFind searches
// the outline and compares its result count with that number, while BM_BareIndexOf repeats the
// counting scan over the list.
constexpr int RowCount = 100000;
constexpr unsigned Seed = 20261213;
const QString Needle = QStringLiteral("budget");

struct Document {
    Ref<CVOutline> outline = make<CVOutline>(nullptr);
    std::vector<QString> strings;
    qsizetype expected = 0;

    Document()
    {
        static const QStringList words =
            QStringLiteral("outline row note item project review draft meeting Budget plan status agenda").split(u' ');
        std::mt19937 rng(Seed);
        QList<CVColumn *> columns{outline->outlineColumn()};
        for (int i = 0; i < 2; ++i) {
            auto column = make<CVColumn>(0, outline.get(), QString());
            outline->addColumn(column.get());
            // The list keeps bare pointers after the local Ref is gone, so it relies on the
            // outline holding the columns added to it.
            columns.append(column.get());
        }
        for (int i = 0; i < RowCount; ++i) {
            Ref<CVItem> item = outline->newItem();
            outline->rootItem()->addChildItem(item.get());
            for (CVColumn *column : columns) {
                QString text;
                // Three to eight words, since rng() % 6 is 0 to 5.
                const int count = 3 + int(rng() % 6);
                for (int w = 0; w < count; ++w)
                    text += words[int(rng() % unsigned(words.size()))] + u' ';
                item->setValueForColumn(CVObjectValue(make<CVTextStorage>(text)), column);
                strings.push_back(text);
            }
        }
        outline->cancelQueuedNotifications();
        // Each search resumes past the whole match, so matches never overlap: "Budget Budget "
        // hits at 0 and 7, the search from 13 finds nothing, and expected grows by 2.
        for (const QString &s : strings)
            for (qsizetype at = s.indexOf(Needle, 0, Qt::CaseInsensitive); at >= 0;
                 at = s.indexOf(Needle, at + Needle.size(), Qt::CaseInsensitive))
                ++expected;
    }
};

Document &document()
{
    static Document shared;
    return shared;
}

void BM_BatchFind(benchmark::State &state)
{
    // Fetched before the loop, so building the outline is not timed.
    Document &d = document();
    for (auto _ : state) {
        const auto ranges = CVBatchFindController::_rangesMatchingStringScopeInOutline(Needle, 0, d.outline.get());
        // RatioReporter keeps no time for a run marked with an error.
        if (ranges.size() != d.expected)
            state.SkipWithError("the batch find missed matches");
        benchmark::DoNotOptimize(ranges.size());
    }
}

void BM_BareIndexOf(benchmark::State &state)
{
    Document &d = document();
    for (auto _ : state) {
        qsizetype found = 0;
        for (const QString &s : d.strings)
            for (qsizetype at = s.indexOf(Needle, 0, Qt::CaseInsensitive); at >= 0;
                 at = s.indexOf(Needle, at + Needle.size(), Qt::CaseInsensitive))
                ++found;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_BatchFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareIndexOf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runWithRatios(&argc, argv,
                                {{"batch find vs bare case-insensitive indexOf", "BM_BatchFind/iterations:3",
                                  "BM_BareIndexOf/iterations:3"}});
}
