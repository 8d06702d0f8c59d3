// Typing into a large rich text: single-character inserts at random places
// into a text storage, against the same inserts into a bare QString.
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextStorage.h"

#include <benchmark/benchmark.h>

#include <QColor>

#include <chrono>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int InitialLength = 10000;
// 10,000 characters in 1,000 runs make 10 characters a run; the division in makeStorage has to
// come out even for the text to have its full initial length.
constexpr int RunCount = 1000;
constexpr int Inserts = 100000;
constexpr unsigned Seed = 424242;

// Run i repeats one letter ten times, with colours alternating and sizes cycling from 10 to 16.
Ref<TextStorage> makeStorage()
{
    auto storage = make<TextStorage>();
    const int runLength = InitialLength / RunCount;
    for (int i = 0; i < RunCount; ++i) {
        // Alternating dictionaries keep neighbours distinct so the runs stay apart.
        AttributeDictionary attributes{{ForegroundColorAttributeName, QColor::fromRgb(i % 2 ? 0xff0000 : 0x0000ff)},
                                       {FontSizeAttributeName, 10.0 + i % 7}};
        storage->appendAttributedString(AttributedString(QString(runLength, QChar(u'a' + i % 26)), attributes));
    }
    return storage;
}

// Position i is drawn for the length the text has by then, InitialLength + i, and the + 1 lets it
// fall at the very end: the first lies in 0 to 10,000, the last in 0 to 109,999. The positions are
// valid only when applied in this order to a text of the initial length. Drawing them beforehand
// keeps the generator out of the timing and gives both sides the same inserts.
std::vector<qsizetype> insertPositions()
{
    std::mt19937 rng(Seed);
    std::vector<qsizetype> positions;
    positions.reserve(Inserts);
    for (int i = 0; i < Inserts; ++i)
        positions.push_back(qsizetype(rng() % unsigned(InitialLength + i + 1)));
    return positions;
}

void BM_TextStorageRandomInsertsVersusQString(benchmark::State &state)
{
    const std::vector<qsizetype> positions = insertPositions();
    const QString x = QStringLiteral("x");
    double storageSeconds = 0, stringSeconds = 0;
    for (auto _ : state) {
        // Made afresh each iteration, as the positions count on the initial length.
        auto storage = makeStorage();
        QString plain = storage->string();

        auto t0 = std::chrono::steady_clock::now();
        for (qsizetype p : positions)
            plain.insert(p, x);
        auto t1 = std::chrono::steady_clock::now();
        for (qsizetype p : positions)
            storage->replaceCharactersInRangeWithString(Range(p, 0), x);
        auto t2 = std::chrono::steady_clock::now();

        benchmark::DoNotOptimize(plain.data());
        // Besides equal text, the run count must still be 1,000: each typed character has to join
        // an existing run, not start or split one.
        if (storage->string() != plain || storage->attributedString().runCount() != RunCount)
            state.SkipWithError("storage and string disagree");
        stringSeconds += std::chrono::duration<double>(t1 - t0).count();
        storageSeconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the storage's time is reported as the benchmark's own.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    // Five iterations of 100,000 inserts make 500,000 edits to average over.
    const double edits = double(Inserts) * double(state.iterations());
    state.counters["storage_ns_per_edit"] = storageSeconds / edits * 1e9;
    state.counters["qstring_ns_per_edit"] = stringSeconds / edits * 1e9;
    state.counters["ratio"] = storageSeconds / stringSeconds;
}

BENCHMARK(BM_TextStorageRandomInsertsVersusQString)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
