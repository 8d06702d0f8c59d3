// What exact decimal totals cost: the sum of 100,000 amounts as decimal
// numbers against the same sum in int64 cents, with the ratio of the two.
#include "Platform/Foundation/DecimalNumber.h"

#include "BenchUtil.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Sums the same amounts twice, once as plain integers and once as decimal numbers, to show what
// exact decimal addition costs. Both loops read parallel vectors that are filled together on the
// first call to amounts(), and main prints the decimal time as a multiple of the integer time.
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
            // The sign travels apart from the unsigned mantissa: c = -12345 becomes mantissa
            // 12345, exponent -2, negative, which is -123.45.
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
            // Passing every partial sum keeps the compiler from merging or vectorizing the
            // additions.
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

} // namespace

int main(int argc, char **argv)
{
    // No goal is given, so the ratio is only reported.
    return bench::runWithRatios(&argc, argv, {
        {"decimal / int64 cents (100,000 amounts)", "BM_SumDecimalNumbers", "BM_SumInt64Cents"},
    });
}
