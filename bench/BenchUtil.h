#pragma once

// Shared by the benchmarks: prints the usual table, then each measured
// benchmark's time as a multiple of a baseline measured in the same run, and
// any other figures a benchmark recorded. A ratio or figure with a goal says
// "ok" or "ABOVE GOAL", and the run exits non-zero when one is above, so
// that bench/check can fail.

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string label;    // what the line calls the comparison
    std::string measured; // benchmark names with their arguments, without run settings
    std::string baseline;
    double goal = 0;        // the highest acceptable ratio; 0 for none
    std::string subtracted; // when set: (measured - subtracted) / baseline, what measured adds
};

// A figure other than a time ratio (bytes per row, ...), with an optional goal.
struct Measure {
    std::string label;
    double value = 0;
    double goal = 0;
};

// The outline sizes a benchmark runs at: these, and a million rows when
// CORVEL_BENCH_MILLION=1 (minutes of work and a gigabyte of memory).
inline std::vector<qsizetype> rowCounts(std::vector<qsizetype> counts)
{
    if (qEnvironmentVariableIntValue("CORVEL_BENCH_MILLION") == 1)
        counts.push_back(1000000);
    return counts;
}

inline std::vector<Measure> &measures()
{
    static std::vector<Measure> all;
    return all;
}

// Records a figure; a later one of the same label replaces it.
inline void recordMeasure(const std::string &label, double value, double goal = 0)
{
    for (Measure &m : measures()) {
        if (m.label == label) {
            m.value = value;
            m.goal = goal;
            return;
        }
    }
    measures().push_back({label, value, goal});
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time by default: the measured code runs on one thread, and on a
    // busy machine wall time says more about the neighbours than about it.
    explicit RatioReporter(std::vector<Ratio> ratios, bool wallTime = false)
        : m_ratios(std::move(ratios)), m_wallTime(wallTime)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                m_seconds[plainName(run.benchmark_name())] =
                    (m_wallTime ? run.real_accumulated_time : run.cpu_accumulated_time) / double(run.iterations);
    }

    // The name without the run settings Google Benchmark appends ("/iterations:5",
    // "/min_time:0.010", ...), so ratios name benchmarks and their arguments only.
    static std::string plainName(const std::string &name)
    {
        std::string plain;
        size_t start = 0;
        while (start <= name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string::npos)
                end = name.size();
            const std::string part = name.substr(start, end - start);
            const bool setting = part.find(':') != std::string::npos || part == "real_time" || part == "manual_time"
                || part == "process_time";
            if (!setting || start == 0)
                plain += (start == 0 ? "" : "/") + part;
            start = end + 1;
        }
        return plain;
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio &r : m_ratios) {
            const auto m = m_seconds.find(r.measured), b = m_seconds.find(r.baseline);
            if (m == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
                continue;
            double numerator = m->second;
            if (!r.subtracted.empty()) {
                const auto s = m_seconds.find(r.subtracted);
                if (s == m_seconds.end())
                    continue;
                numerator -= s->second;
            }
            const double value = numerator / b->second;
            std::printf("ratio %s: %.2f (%.3f ms vs %.3f ms %s)%s\n", r.label.c_str(), value, numerator * 1e3,
                        b->second * 1e3, m_wallTime ? "wall" : "CPU", verdict(value, r.goal).c_str());
        }
        for (const Measure &m : measures())
            std::printf("measure %s: %.1f%s\n", m.label.c_str(), m.value, verdict(m.value, m.goal).c_str());
    }

    bool aboveGoal() const { return m_aboveGoal; }

private:
    std::string verdict(double value, double goal)
    {
        if (goal <= 0)
            return std::string();
        char text[64];
        const bool ok = value <= goal;
        if (!ok)
            m_aboveGoal = true;
        std::snprintf(text, sizeof text, " goal <= %g: %s", goal, ok ? "ok" : "ABOVE GOAL");
        return text;
    }

    std::vector<Ratio> m_ratios;
    bool m_wallTime = false;
    std::map<std::string, double> m_seconds;
    bool m_aboveGoal = false;
};

// The body of a benchmark's main(): runs everything and prints the ratios;
// non-zero when a ratio or figure is above its goal.
// Benchmarks timed by hand (UseManualTime) compare wall times.
inline int runWithRatios(int *argc, char **argv, std::vector<Ratio> ratios, bool wallTime = false)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter(std::move(ratios), wallTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.aboveGoal() ? 2 : 0;
}

} // namespace bench
