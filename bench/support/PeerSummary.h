#pragma once

#include <string>
#include <vector>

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

// The median of a benchmark's runs (0 for none).
double median(std::vector<double> values);

// The CPU time of each run on both sides, where measured: ours (the whole process, every thread)
// and the peer's (its user and system time).
struct CpuTimes
{
    std::vector<double> ours;
    std::vector<double> peers;
};

// What a benchmark measured against its peer, gathered as the runs go and printed as one table at
// the end: for each size our median and the peer's, their ratio, the longest GUI-thread stall and
// the module calls where there are any, then the growth per object between the smallest and the
// largest size, ours and the peer's. The longest GUI-thread step is given with its wall and CPU
// time, so that a loaded machine's share of it can be told from the window's work.
class PeerSummary
{
public:
    static PeerSummary& instance();

    // `calls` below 0: not measured.
    void add(const std::string& view, const std::string& peer, int size, double ms, double peerMs,
             GuiSteps steps = {}, int calls = -1, double cpuMs = -1, double peerCpuMs = -1);
    // The medians of our runs and the peer's as the benchmark's counters (the size under `sizeName`,
    // "peer_ms", "ratio" and, when measured, "stall_ms", "stall_cpu_ms", "cpu_ms", "peer_cpu_ms" and
    // "cpu_ratio") and as a row of the table.
    void record(benchmark::State& state, const std::string& view, const std::string& peer,
                const char* sizeName, int size, const std::vector<double>& ours,
                const std::vector<double>& peers, GuiSteps steps = {}, int calls = -1,
                const CpuTimes& cpu = {});
    // `unit` names what the sizes count ("object", "certificate").
    void print(const char* unit) const;

private:
    struct Row
    {
        std::string view;
        std::string peer;
        int size;
        double ms;
        double peerMs;
        GuiSteps steps;
        int calls;
        double cpuMs;
        double peerCpuMs;
    };

    std::vector<Row> m_rows;
};
