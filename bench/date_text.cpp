// What a date costs as the text a file holds ("2024-03-05 14:07:09 +0530",
// written once for every date cell a save writes): 100,000 dates at the
// fixed offsets dates read from a file carry, one zone object per offset as
// the reader shares them, against Qt formatting the same instants at the same
// offsets in its ISO form.
#include "Platform/Foundation/CalendarDate.h"

#include "BenchUtil.h"

#include <QDateTime>
#include <QTimeZone>

#include <random>
#include <vector>

namespace {

constexpr int kCount = 100000;

struct Dates {
    std::vector<platform::CalendarDate> dates;
    std::vector<qint64> msecs;
    std::vector<QTimeZone> zones;
    Dates()
    {
        const QList<QTimeZone> offsets{QTimeZone(0), QTimeZone(3600), QTimeZone(-5 * 3600), QTimeZone(19800),
                                       QTimeZone(-(3 * 3600 + 1800))};
        std::mt19937_64 rng(1234); // fixed: the same dates in every run
        for (int i = 0; i < kCount; ++i) {
            const qint64 seconds = qint64(rng() % 2000000000); // 1970 .. 2033
            const QTimeZone &zone = offsets[qsizetype(rng() % quint64(offsets.size()))];
            dates.push_back(platform::CalendarDate::dateWithTimeIntervalSince1970(double(seconds), zone));
            msecs.push_back(seconds * 1000);
            zones.push_back(zone);
        }
    }
};

const Dates &dates()
{
    static const Dates d;
    return d;
}

void BM_QtISODateText(benchmark::State &state)
{
    const Dates &d = dates();
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const QString text = QDateTime::fromMSecsSinceEpoch(d.msecs[size_t(i)], d.zones[size_t(i)]).toString(Qt::ISODate);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QtISODateText);

void BM_WrittenDateText(benchmark::State &state)
{
    const Dates &d = dates();
    const QString format = platform::CalendarDate::DefaultCalendarFormat;
    for (auto _ : state) {
        for (const platform::CalendarDate &date : d.dates) {
            const QString text = date.descriptionWithCalendarFormat(format);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WrittenDateText);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(&argc, argv, {
        {"written date text / Qt's ISO text (100,000 dates)", "BM_WrittenDateText", "BM_QtISODateText"},
    });
}
