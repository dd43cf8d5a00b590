#pragma once

#include <string>
#include <vector>

// The figures of a benchmark's runs of one view, one entry per run: its wall time, its CPU time
// where measured, and the machine's load average as it ended. What the tables give of them: the
// median, the worst (longest) run and the spread (shortest to longest), CPU beside wall, and the
// lowest and highest load seen.
class Runs
{
public:
    // One run; `cpuMs` below 0: not measured. Reads the load average.
    void add(double wallMs, double cpuMs = -1);
    // One run whose load was read by the caller.
    void add(double wallMs, double cpuMs, double load);

    bool empty() const { return m_wallMs.empty(); }
    std::size_t count() const { return m_wallMs.size(); }
    bool hasCpu() const { return !m_cpuMs.empty(); }
    const std::vector<double>& wallMs() const { return m_wallMs; }
    const std::vector<double>& cpuMs() const { return m_cpuMs; }

    double medianWall() const;
    double worstWall() const;
    double bestWall() const;
    // Below 0 without CPU times.
    double medianCpu() const;
    double worstCpu() const;
    double bestCpu() const;
    double lowestLoad() const;
    double highestLoad() const;
    // "12.1-19.8" (or one figure when both are the same).
    std::string loadText() const;

    // Each run less `ms` of wall and `cpuMs` of CPU time, never below 0: a peer's work without its
    // bare start.
    Runs less(double ms, double cpuMs) const;

private:
    std::vector<double> m_wallMs;
    std::vector<double> m_cpuMs;
    std::vector<double> m_load;
};

// The median of the values (0 for none).
double median(std::vector<double> values);
// The largest of the values (0 for none).
double worst(const std::vector<double>& values);
// The runs a benchmark makes of each view: `fallback`, or KEYSTEAD_BENCH_RUNS where that is set to a
// number from 1 on (bench/performance-table.sh gives every view the same count).
int runCount(int fallback);
// The machine's 1-minute load average now (-1 when it cannot be read).
double loadAverage();
// The three load averages and the tasks, as /proc/loadavg gives them.
std::string loadAverageText();
// The CPU time of the whole process so far (every thread), in milliseconds.
double processCpuMs();

namespace benchmark {
namespace internal {
class Benchmark;
}
} // namespace benchmark

// For a benchmark timed by Google Benchmark itself: five repetitions, reported by their mean,
// median, standard deviation, worst ("max") and best ("min"), wall ("Time") beside CPU time.
// Used as ->Apply(withSpread).
void withSpread(benchmark::internal::Benchmark* bench);
// Google Benchmark's run of the registered benchmarks, with the load average printed before and
// after them.
void runRegisteredBenchmarks(int* argc, char** argv);
