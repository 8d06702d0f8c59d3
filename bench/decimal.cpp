// What exact decimal totals cost: the sum of 100,000 amounts as decimal
// numbers against the same sum in int64 cents, with the ratio of the two.
#include "Platform/Foundation/DecimalNumber.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 100000;

struct Amounts {
    std::vector<qint64> cents;
    std::vector<platform::DecimalNumber> decimals;
    Amounts()
    {
        std::mt19937_64 rng(1234); // fixed: the same amounts in every run
        for (int i = 0; i < kCount; ++i) {
            const qint64 c = qint64(rng() % 2000000) - 1000000; // -10,000.00 .. 9,999.99
            cents.push_back(c);
            decimals.push_back(platform::DecimalNumber::decimalNumberWithMantissaExponentIsNegative(
                quint64(c < 0 ? -c : c), -2, c < 0));
        }
    }
};

const Amounts &amounts()
{
    static const Amounts a;
    return a;
}

void BM_SumInt64Cents(benchmark::State &state)
{
    const std::vector<qint64> &cents = amounts().cents;
    for (auto _ : state) {
        qint64 total = 0;
        for (qint64 c : cents) {
            benchmark::DoNotOptimize(total += c);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SumInt64Cents);

void BM_SumDecimalNumbers(benchmark::State &state)
{
    const std::vector<platform::DecimalNumber> &decimals = amounts().decimals;
    for (auto _ : state) {
        platform::DecimalNumber total;
        for (const platform::DecimalNumber &d : decimals)
            total += d;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SumDecimalNumbers);

// Prints the usual table, then the decimal sum's time as a multiple of the
// int64 baseline measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto cents = m_seconds.find("BM_SumInt64Cents");
        const auto decimals = m_seconds.find("BM_SumDecimalNumbers");
        if (cents != m_seconds.end() && decimals != m_seconds.end() && cents->second > 0)
            std::printf("ratio decimal / int64 cents: %.1f (%.0f ns vs %.0f ns per 100,000 amounts)\n",
                        decimals->second / cents->second, decimals->second * 1e9, cents->second * 1e9);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
