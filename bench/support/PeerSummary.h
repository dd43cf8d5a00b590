#pragma once

#include <string>
#include <vector>

#include "bench/support/Runs.h"

namespace benchmark {
class State;
}

// The longest step of the GUI thread while a view was filled: its wall time (how late the event loop
// came round again) and the most CPU time the thread used in one step. Below 0: not measured.
struct GuiSteps
{
    double wallMs = -1;
    double cpuMs = -1;

    bool measured() const { return wallMs >= 0; }
    // The longer of each.
    void add(const GuiSteps& other);
};

// What a benchmark measured against its peer, gathered as the runs go and printed as one table at
// the end. For each view and size: our runs and the peer's, each with the median, the worst (the
// longest) and the best run, wall and CPU time; the ratios of the medians and of the worst runs; the
// longest GUI-thread step over the runs, wall and CPU time, so that a loaded machine's share of it
// can be told from the window's work; the module calls where there are any; the load average over
// the runs. Then the growth per object between the smallest and the largest size of each view.
class PeerSummary
{
public:
    static PeerSummary& instance();

    // `peer` may be empty (a view without a peer: its columns show "-"); `calls` below 0: not
    // measured. The figures also go to the benchmark's counters: the size under `sizeName`, "ms",
    // "worst_ms", "cpu_ms", "worst_cpu_ms", "peer_ms", "peer_worst_ms", "peer_cpu_ms", "ratio",
    // "cpu_ratio", "stall_ms" and "stall_cpu_ms" where measured.
    void record(benchmark::State& state, const std::string& view, const std::string& peerName,
                const char* sizeName, int size, const Runs& ours, const Runs& peer, GuiSteps steps = {},
                int calls = -1);
    // The same row without a benchmark's state.
    void add(const std::string& view, const std::string& peerName, int size, const Runs& ours, const Runs& peer,
             GuiSteps steps = {}, int calls = -1);
    // `unit` names what the sizes count ("object", "certificate").
    void print(const char* unit) const;

private:
    struct Row
    {
        std::string view;
        std::string peer;
        int size;
        Runs ours;
        Runs theirs;
        GuiSteps steps;
        int calls;
    };

    std::vector<Row> m_rows;
};
