/*
 * Keeps a benchmark's repeated runs as lists of wall times, CPU times and load averages, and
 * reduces them to median, worst and best figures for PeerSummary. It also reads the run count from
 * the environment and the load from /proc. Finally, it wraps Google Benchmark's setup, run and
 * shutdown.
 */
#include "bench/support/Runs.h"

#include <algorithm>
#include <cstdio>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Sorted, [3, 1, 2] gives the middle value 2, and [4, 1, 3, 2] gives (2 + 3) / 2 = 2.5; an
    // empty list gives 0.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

namespace {

double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace

int runCount(int fallback)
{
    const char* text = std::getenv("KEYSTEAD_BENCH_RUNS");
    if (text == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const long runs = std::strtol(text, &end, 10);
    // Only a whole decimal from 1 to 1000 counts: "12x", "0" or "5000" fall back.
    return end != text && *end == '\0' && runs >= 1 && runs <= 1000 ? static_cast<int>(runs) : fallback;
}

double loadAverage()
{
    // The "e" in the mode, a glibc extension, opens the file close-on-exec; the first field read
    // is the 1-minute load.
    FILE* file = std::fopen("/proc/loadavg", "re");
    if (file == nullptr) {
        return -1;
    }
    double load = -1;
    if (std::fscanf(file, "%lf", &load) != 1) {
        load = -1;
    }
    std::fclose(file);
    return load;
}

std::string loadAverageText()
{
    FILE* file = std::fopen("/proc/loadavg", "re");
    if (file == nullptr) {
        return {};
    }
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string text = read ? line : "";
    // Drops the line's trailing newline and spaces so the text prints inline.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Counts every thread of the process, not only the caller.
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void Runs::add(double wallMs, double cpuMs)
{
    add(wallMs, cpuMs, loadAverage());
}

void Runs::add(double wallMs, double cpuMs, double load)
{
    m_wallMs.push_back(wallMs);
    // A negative CPU time or load is not stored, so those lists can be shorter than the wall
    // times.
    if (cpuMs >= 0) {
        m_cpuMs.push_back(cpuMs);
    }
    if (load >= 0) {
        m_load.push_back(load);
    }
}

double Runs::medianWall() const
{
    return median(m_wallMs);
}

double Runs::worstWall() const
{
    return worst(m_wallMs);
}

double Runs::bestWall() const
{
    return best(m_wallMs);
}

double Runs::medianCpu() const
{
    return m_cpuMs.empty() ? -1 : median(m_cpuMs);
}

double Runs::worstCpu() const
{
    return m_cpuMs.empty() ? -1 : worst(m_cpuMs);
}

double Runs::bestCpu() const
{
    return m_cpuMs.empty() ? -1 : best(m_cpuMs);
}

double Runs::lowestLoad() const
{
    return m_load.empty() ? -1 : best(m_load);
}

double Runs::highestLoad() const
{
    return m_load.empty() ? -1 : worst(m_load);
}

std::string Runs::loadText() const
{
    if (m_load.empty()) {
        return "-";
    }
    char text[48];
    // Equal ends print once, as "1.2"; otherwise they print as a range, "1.2-3.4".
    if (lowestLoad() == highestLoad()) {
        std::snprintf(text, sizeof text, "%.1f", lowestLoad());
    } else {
        std::snprintf(text, sizeof text, "%.1f-%.1f", lowestLoad(), highestLoad());
    }
    return text;
}

Runs Runs::less(double ms, double cpuMs) const
{
    Runs work;
    for (size_t run = 0; run < m_wallMs.size(); ++run) {
        // Each run's times lose the given amounts, floored at 0: 12 ms less 5 gives 7, and 3 ms
        // less 5 gives 0. The run-th CPU and load entries go with the run-th wall time.
        const double cpu = run < m_cpuMs.size() ? std::max(0.0, m_cpuMs[run] - cpuMs) : -1;
        work.add(std::max(0.0, m_wallMs[run] - ms), cpu, run < m_load.size() ? m_load[run] : -1);
    }
    return work;
}

void withSpread(benchmark::internal::Benchmark* bench)
{
    // Five repetitions, reporting only aggregates, with the maximum and minimum added to the
    // library's statistics.
    bench->Repetitions(5)
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics("max",
                            [](const std::vector<double>& values) {
                                return *std::max_element(values.begin(), values.end());
                            })
        ->ComputeStatistics("min", [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        });
}

void runRegisteredBenchmarks(int* argc, char** argv)
{
    std::printf("load before the runs: %s\n", loadAverageText().c_str());
    // Flushing first keeps this line ahead of the benchmark library's output.
    std::fflush(stdout);
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("load after the runs: %s\n", loadAverageText().c_str());
}
