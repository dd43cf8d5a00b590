#include "bench/support/PeerSummary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void GuiSteps::add(const GuiSteps& other)
{
    wallMs = std::max(wallMs, other.wallMs);
    cpuMs = std::max(cpuMs, other.cpuMs);
}

PeerSummary& PeerSummary::instance()
{
    static PeerSummary summary;
    return summary;
}

void PeerSummary::add(const std::string& view, const std::string& peer, int size, double ms, double peerMs,
                      GuiSteps steps, int calls, double cpuMs, double peerCpuMs)
{
    m_rows.push_back({view, peer, size, ms, peerMs, steps, calls, cpuMs, peerCpuMs});
}

void PeerSummary::record(benchmark::State& state, const std::string& view, const std::string& peer,
                         const char* sizeName, int size, const std::vector<double>& ours,
                         const std::vector<double>& peers, GuiSteps steps, int calls, const CpuTimes& cpu)
{
    const double ms = median(ours);
    const double peerMs = median(peers);
    const double cpuMs = cpu.ours.empty() ? -1 : median(cpu.ours);
    const double peerCpuMs = cpu.peers.empty() ? -1 : median(cpu.peers);
    if (cpuMs >= 0) {
        state.counters["cpu_ms"] = cpuMs;
    }
    if (peerCpuMs >= 0) {
        state.counters["peer_cpu_ms"] = peerCpuMs;
    }
    if (cpuMs >= 0 && peerCpuMs > 0) {
        state.counters["cpu_ratio"] = cpuMs / peerCpuMs;
    }
    state.counters[sizeName] = size;
    if (steps.measured()) {
        state.counters["stall_ms"] = steps.wallMs;
        state.counters["stall_cpu_ms"] = steps.cpuMs;
    }
    state.counters["peer_ms"] = peerMs;
    state.counters["ratio"] = peerMs > 0 ? ms / peerMs : 0;
    add(view, peer, size, ms, peerMs, steps, calls, cpuMs, peerCpuMs);
}

void PeerSummary::print(const char* unit) const
{
    std::printf("\n%-16s %8s %12s %12s %7s %10s %10s %7s %9s %9s %8s   peer\n", "view", "size", "ours ms",
                "peer ms", "ratio", "ours cpu", "peer cpu", "ratio", "step ms", "step cpu", "calls");
    for (const Row& row : m_rows) {
        const auto figure = [](double value) { return value < 0 ? std::string("-") : std::to_string(value).substr(0, 6); };
        const std::string calls = row.calls < 0 ? "-" : std::to_string(row.calls);
        const std::string cpuRatio =
            row.cpuMs < 0 || row.peerCpuMs <= 0 ? "-" : figure(row.cpuMs / row.peerCpuMs).substr(0, 4);
        std::printf("%-16s %8d %12.1f %12.1f %7.2f %10s %10s %7s %9s %9s %8s   %s\n", row.view.c_str(),
                    row.size, row.ms, row.peerMs, row.peerMs > 0 ? row.ms / row.peerMs : 0.0,
                    figure(row.cpuMs).c_str(), figure(row.peerCpuMs).c_str(), cpuRatio.c_str(),
                    figure(row.steps.wallMs).c_str(), figure(row.steps.cpuMs).c_str(), calls.c_str(),
                    row.peer.c_str());
    }
    // The growth per object of each view: from its smallest size to its largest.
    std::vector<std::string> views;
    for (const Row& row : m_rows) {
        if (std::find(views.begin(), views.end(), row.view) == views.end()) {
            views.push_back(row.view);
        }
    }
    std::printf("\n%-16s %20s %20s\n", "view", "ours ms per more", "peer ms per more");
    for (const std::string& view : views) {
        const Row* smallest = nullptr;
        const Row* largest = nullptr;
        for (const Row& row : m_rows) {
            if (row.view != view) {
                continue;
            }
            smallest = smallest == nullptr || row.size < smallest->size ? &row : smallest;
            largest = largest == nullptr || row.size > largest->size ? &row : largest;
        }
        if (smallest == nullptr || smallest->size == largest->size) {
            continue;
        }
        const double more = largest->size - smallest->size;
        std::printf("%-16s %13.4f / %-5s %13.4f / %-5s\n", view.c_str(), (largest->ms - smallest->ms) / more, unit,
                    (largest->peerMs - smallest->peerMs) / more, unit);
    }
}
