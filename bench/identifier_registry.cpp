// Registering the rows of a file being read: each row's identifier goes into
// the document's registry (a packed word, one table entry). A table grown
// step by step moves every entry again at each doubling; a read that knows
// how many rows carry an identifier reserves the room first. Both against
// writing the same entries into a plain array, in the same run.
#include "Varn/Style/VSCompactIdentifier.h"
#include "Varn/Style/VSIdentifierRegistry.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "BenchUtil.h"

namespace {

// A row as the registry sees one: it remembers its own registration.
class Row : public VSIdentifiedObject {
public:
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *, const QString &identifier) override
    {
        m_identifier = VSCompactIdentifier(identifier);
    }
    void removedFromIdentifierRegistry(VSIdentifierRegistry *) override { m_identifier = VSCompactIdentifier(); }
    bool remembersIdentifierRegistration() const override { return true; }
    QString identifierRecordedByRegistry(const VSIdentifierRegistry *) const override { return m_identifier.toString(); }

private:
    VSCompactIdentifier m_identifier;
};

struct Sample {
    std::vector<QString> identifiers;
    std::vector<Row> rows;
    explicit Sample(qsizetype count) : rows(size_t(count))
    {
        identifiers.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            identifiers.push_back(QStringLiteral("r%1").arg(i, 10, 10, QLatin1Char('0')));
    }
    static Sample &shared(qsizetype count)
    {
        static std::map<qsizetype, std::unique_ptr<Sample>> samples;
        auto &sample = samples[count];
        if (!sample)
            sample = std::make_unique<Sample>(count);
        return *sample;
    }
};

void registerRows(benchmark::State &state, bool reserved)
{
    Sample &s = Sample::shared(state.range(0));
    for (auto _ : state) {
        auto registry = platform::make<VSIdentifierRegistry>();
        if (reserved)
            registry->reserve(qsizetype(s.rows.size()));
        for (size_t i = 0; i < s.rows.size(); ++i)
            registry->registerIdentifierForObject(s.identifiers[i], &s.rows[i]);
        if (registry->count() != int(s.rows.size()))
            state.SkipWithError("an identifier was not kept");
        state.PauseTiming();
        for (size_t i = 0; i < s.rows.size(); ++i)
            registry->registerIdentifierForObject(s.identifiers[i], nullptr);
        registry = nullptr;
        state.ResumeTiming();
    }
}

void BM_RegisterRowsGrown(benchmark::State &state) { registerRows(state, false); }
void BM_RegisterRowsReserved(benchmark::State &state) { registerRows(state, true); }

void BM_PackIntoArray(benchmark::State &state)
{
    Sample &s = Sample::shared(state.range(0));
    for (auto _ : state) {
        std::vector<std::pair<quint64, Row *>> entries(s.rows.size());
        for (size_t i = 0; i < s.rows.size(); ++i) {
            quint64 code = 0;
            VSCompactIdentifier::pack(s.identifiers[i], &code);
            entries[i] = {code, &s.rows[i]};
        }
        benchmark::DoNotOptimize(entries.data());
    }
}

void counts(benchmark::internal::Benchmark *b)
{
    for (qsizetype n : bench::rowCounts({100000}))
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PackIntoArray)->Apply(counts);
BENCHMARK(BM_RegisterRowsGrown)->Apply(counts);
BENCHMARK(BM_RegisterRowsReserved)->Apply(counts);

} // namespace

int main(int argc, char **argv)
{
    std::vector<bench::Ratio> ratios;
    for (qsizetype n : bench::rowCounts({100000})) {
        const std::string arg = "/" + std::to_string(n);
        ratios.push_back({"register " + std::to_string(n) + " rows, table grown / packing into an array",
                          "BM_RegisterRowsGrown" + arg, "BM_PackIntoArray" + arg});
        ratios.push_back({"register " + std::to_string(n) + " rows, room reserved / packing into an array",
                          "BM_RegisterRowsReserved" + arg, "BM_PackIntoArray" + arg});
    }
    return bench::runWithRatios(&argc, argv, ratios);
}
