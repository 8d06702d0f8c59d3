#pragma once

// Shared by the benchmarks: prints the usual table, then each measured
// benchmark's time as a multiple of a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string label;    // what the line calls the comparison
    std::string measured; // benchmark names as Google Benchmark reports them
    std::string baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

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
        for (const Ratio &r : m_ratios) {
            const auto m = m_seconds.find(r.measured), b = m_seconds.find(r.baseline);
            if (m != m_seconds.end() && b != m_seconds.end() && b->second > 0)
                std::printf("ratio %s: %.2f (%.3f ms vs %.3f ms)\n", r.label.c_str(), m->second / b->second,
                            m->second * 1e3, b->second * 1e3);
        }
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_seconds;
};

// The body of a benchmark's main(): runs everything and prints the ratios.
inline int runWithRatios(int *argc, char **argv, std::vector<Ratio> ratios)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
