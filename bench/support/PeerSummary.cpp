/*
 * Gathers one row per view and size while benchmarks run, in the process-wide instance, and prints
 * them as a fixed-width table at the end. record() copies the figures into the benchmark's
 * counters, then stores the row through add(). print() formats each row's Runs into median, worst
 * and best triples and ratios. It then shows, for each view seen at two or more sizes, the growth
 * in median wall time per extra unit. Negative figures mark what was not measured and print as
 * "-".
 */
#include "bench/support/PeerSummary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// A time in milliseconds, "-" when not measured.
std::string figure(double ms)
{
    if (ms < 0) {
        return "-";
    }
    char text[32];
    // Precision falls as the time grows: 1234.5 prints "1235", 12.34 prints "12.3" and 1.234
    // prints "1.23".
    std::snprintf(text, sizeof text, ms >= 1000 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms);
    return text;
}

std::string ratio(double ours, double theirs)
{
    // A peer time of 0 would divide by zero and a negative one means not measured, so both print
    // "-".
    if (ours < 0 || theirs <= 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

// "median worst best" of the wall or CPU times.
std::string triple(double medianMs, double worstMs, double bestMs)
{
    char text[64];
    std::snprintf(text, sizeof text, "%7s %7s %7s", figure(medianMs).c_str(), figure(worstMs).c_str(),
                  figure(bestMs).c_str());
    return text;
}

std::string wallOf(const Runs& runs)
{
    // Empty runs report a median wall time of 0, not -1, so they are turned into dashes here;
    // cpuOf needs no such check because the CPU getters already return -1 when empty.
    return runs.empty() ? triple(-1, -1, -1) : triple(runs.medianWall(), runs.worstWall(), runs.bestWall());
}

std::string cpuOf(const Runs& runs)
{
    return triple(runs.medianCpu(), runs.worstCpu(), runs.bestCpu());
}

} // namespace

void GuiSteps::add(const GuiSteps& other)
{
    // Taking the larger of each lets any measured step replace the -1 of an unmeasured one.
    wallMs = std::max(wallMs, other.wallMs);
    cpuMs = std::max(cpuMs, other.cpuMs);
}

PeerSummary& PeerSummary::instance()
{
    // One summary per process, so every benchmark's rows land in the same table.
    static PeerSummary summary;
    return summary;
}

void PeerSummary::add(const std::string& view, const std::string& peerName, int size, const Runs& ours,
                      const Runs& peer, GuiSteps steps, int calls)
{
    m_rows.push_back({view, peerName, size, ours, peer, steps, calls});
}

void PeerSummary::record(benchmark::State& state, const std::string& view, const std::string& peerName,
                         const char* sizeName, int size, const Runs& ours, const Runs& peer, GuiSteps steps,
                         int calls)
{
    state.counters[sizeName] = size;
    state.counters["ms"] = ours.medianWall();
    state.counters["worst_ms"] = ours.worstWall();
    // Counters appear only where their figures exist: CPU ones when CPU times were recorded,
    // ratios only over a positive peer median.
    if (ours.hasCpu()) {
        state.counters["cpu_ms"] = ours.medianCpu();
        state.counters["worst_cpu_ms"] = ours.worstCpu();
    }
    if (!peer.empty()) {
        state.counters["peer_ms"] = peer.medianWall();
        state.counters["peer_worst_ms"] = peer.worstWall();
        if (peer.medianWall() > 0) {
            state.counters["ratio"] = ours.medianWall() / peer.medianWall();
        }
    }
    if (peer.hasCpu()) {
        state.counters["peer_cpu_ms"] = peer.medianCpu();
        state.counters["peer_worst_cpu_ms"] = peer.worstCpu();
        if (ours.hasCpu() && peer.medianCpu() > 0) {
            state.counters["cpu_ratio"] = ours.medianCpu() / peer.medianCpu();
        }
    }
    // A lowest load below 0 means no load was read for any run.
    if (ours.lowestLoad() >= 0) {
        state.counters["load_low"] = ours.lowestLoad();
        state.counters["load_high"] = ours.highestLoad();
    }
    if (steps.measured()) {
        state.counters["stall_ms"] = steps.wallMs;
        state.counters["stall_cpu_ms"] = steps.cpuMs;
    }
    // The row also goes into the table that print() writes.
    add(view, peerName, size, ours, peer, steps, calls);
}

void PeerSummary::print(const char* unit) const
{
    std::printf(
        "\nEach row: a view of keystead and its peer, run in turns. Times in ms, each as the median, the worst\n"
        "(longest) and the best of the runs; keystead's CPU time is its whole process's (every thread), the\n"
        "peer's its user and system time. Ratio: keystead over the peer, of the medians and of the worst runs,\n"
        "wall / CPU. GUI step: the longest step of the GUI thread over all runs, wall / CPU. Load: the\n"
        "1-minute load average as the runs ended, lowest-highest.\n\n");
    std::printf("%-22s %11s %4s | %-23s | %-23s | %-23s | %-23s | %-13s | %-13s | %-15s | %7s | %-9s | %s\n", "view",
                unit, "runs", "keystead wall", "keystead CPU", "peer wall", "peer CPU", "ratio med", "ratio worst",
                "GUI step", "calls", "load", "peer");
    std::printf("%-22s %11s %4s | %-23s | %-23s | %-23s | %-23s | %-13s | %-13s | %-15s | %7s | %-9s |\n", "", "", "",
                " median   worst    best", " median   worst    best", " median   worst    best",
                " median   worst    best", "wall / CPU", "wall / CPU", "wall / CPU", "", "");
    for (const Row& row : m_rows) {
        // Each ratio pair is ours over the peer, wall then CPU. A view without a peer shows "- /
        // -", since its wall is passed as -1 and its CPU median is -1.
        const std::string calls = row.calls < 0 ? "-" : std::to_string(row.calls);
        const std::string medians = ratio(row.ours.medianWall(), row.theirs.empty() ? -1 : row.theirs.medianWall()) +
                                    " / " + ratio(row.ours.medianCpu(), row.theirs.medianCpu());
        const std::string worsts = ratio(row.ours.worstWall(), row.theirs.empty() ? -1 : row.theirs.worstWall()) +
                                   " / " + ratio(row.ours.worstCpu(), row.theirs.worstCpu());
        const std::string step = figure(row.steps.wallMs) + " / " + figure(row.steps.cpuMs);
        std::printf("%-22s %11d %4zu | %s | %s | %s | %s | %-13s | %-13s | %-15s | %7s | %-9s | %s\n",
                    row.view.c_str(), row.size, row.ours.count(), wallOf(row.ours).c_str(), cpuOf(row.ours).c_str(),
                    wallOf(row.theirs).c_str(), cpuOf(row.theirs).c_str(), medians.c_str(), worsts.c_str(),
                    step.c_str(), calls.c_str(), row.ours.loadText().c_str(), row.peer.c_str());
    }
    // The growth per object of each view: from its smallest size to its largest, in medians.
    std::vector<std::string> views;
    for (const Row& row : m_rows) {
        // Views keep the order of their first row.
        if (std::find(views.begin(), views.end(), row.view) == views.end()) {
            views.push_back(row.view);
        }
    }
    bool header = false;
    for (const std::string& view : views) {
        const Row* smallest = nullptr;
        const Row* largest = nullptr;
        for (const Row& row : m_rows) {
            if (row.view != view) {
                continue;
            }
            // Among rows of equal size, the first one seen is kept at each end.
            smallest = smallest == nullptr || row.size < smallest->size ? &row : smallest;
            largest = largest == nullptr || row.size > largest->size ? &row : largest;
        }
        // A view measured at only one size has no growth to show.
        if (smallest == nullptr || smallest->size == largest->size) {
            continue;
        }
        if (!header) {
            std::printf("\n%-22s %22s %22s   (medians, smallest to largest size)\n", "view", "keystead ms per more",
                        "peer ms per more");
            header = true;
        }
        // With sizes 100 and 1100 and our medians of 20 ms and 70 ms, the growth is 50 / 1000 =
        // 0.05 ms per extra unit.
        const double more = largest->size - smallest->size;
        const double peerGrowth =
            largest->theirs.empty() ? -1 : (largest->theirs.medianWall() - smallest->theirs.medianWall()) / more;
        // std::to_string gives six decimals, so a peer growth of 0.012345 becomes "0.012345" and
        // is cut to "0.0123".
        std::printf("%-22s %13.4f / %-6s %13s / %-6s\n", view.c_str(),
                    (largest->ours.medianWall() - smallest->ours.medianWall()) / more, unit,
                    peerGrowth < 0 ? "-" : std::to_string(peerGrowth).substr(0, 6).c_str(), unit);
    }
}
