#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <time.h>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "bench/ui/BenchInstallation.h"
#include "bench/ui/ProbeProcess.h"

// keystead's start-up, each run a fresh process: from process start to the main window's token
// tree filled, with one token and with eight tokens of 50 objects each, the token module calls made
// until then (the stand-in's call log) and the peak resident memory; and, as the yardstick, a
// minimal Qt Widgets program's time from process start to its first window painted. Beside the row
// of one token, the same start with a theme folder whose top background has the most pixels a
// picture may have (5,000 x 5,000, one colour with an alpha channel), set against one decoding of
// that picture in this process: the start should cost at most one decoding more. Each row runs
// once unmeasured (page cache, font cache, the stand-in's state files), then --runs times,
// interleaved with the other rows so that a change in the machine's load spreads over all of them.
//
//     bench_ui_startup [--runs N]

namespace {

constexpr int DefaultRuns = 5;
constexpr int TimeoutMs = 60000;
// The aims: the tree filled within this many times the yardstick's first paint, and peak memory
// under this many MiB.
constexpr double TimeAimFactor = 2.0;
constexpr double MemoryAimMiB = 80.0;

struct Scenario
{
    const char* name;
    int readers; // 0: the yardstick
    std::vector<ProbeResult> results;
    // The installation it starts on; null: the common one.
    const BenchInstallation* installation = nullptr;
};

// The top background of the theme-folder row: as many pixels as a picture may have, of one colour
// with an alpha channel.
QByteArray largeTopBackground()
{
    QImage picture(5000, 5000, QImage::Format_ARGB32);
    picture.fill(QColor(40, 90, 160, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

double processCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The CPU of one decoding of the picture by Qt's reader, the median of five.
double decodeCpuMs(const QByteArray& png)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const double before = processCpuMs();
        const QImage picture = QImage::fromData(png, "PNG");
        runs.push_back(picture.isNull() ? -1 : processCpuMs() - before);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

struct Spread
{
    double median = -1;
    double min = -1;
    double max = -1;
};

Spread spreadOf(const std::vector<ProbeResult>& results,
                const std::function<double(const ProbeResult&)>& value)
{
    std::vector<double> values;
    for (const ProbeResult& result : results) {
        values.push_back(value(result));
    }
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    return {median, values.front(), values.back()};
}

std::string cell(const Spread& spread, int decimals)
{
    if (spread.median < 0) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f [%.*f..%.*f]", decimals, spread.median, decimals, spread.min,
                  decimals, spread.max);
    return text;
}

// One run of a scenario; an empty text when it reached its goal.
QString runOnce(const BenchInstallation& installation, const Scenario& scenario, ProbeResult& result)
{
    const bool yardstick = scenario.readers == 0;
    const ProbeProcess probe(
        yardstick ? QStringLiteral(KEYSTEAD_STARTUP_YARDSTICK) : QStringLiteral(KEYSTEAD_STARTUP_PROBE),
        (scenario.installation ? *scenario.installation : installation).environment(std::max(scenario.readers, 1)),
        installation.errorFile());
    result = probe.run(yardstick ? QStringList() : QStringList{QString::number(scenario.readers)}, TimeoutMs);
    if (!result.error.isEmpty()) {
        return result.error;
    }
    if (result.paintMs < 0 || (scenario.readers > 0 && (result.filledMs < 0 || result.calls < 0))) {
        return QStringLiteral("the probe ended without reporting its goal");
    }
    return QString();
}

void printTable(const std::vector<Scenario>& scenarios)
{
    std::printf("%-20s %7s %7s  %-22s %-22s %-22s %-22s %-14s %-18s\n", "", "main()", "app", "first paint",
                "its CPU", "tree filled", "its CPU", "module calls", "peak RSS (MiB)");
    for (const Scenario& scenario : scenarios) {
        const auto& results = scenario.results;
        std::printf("%-20s %7.1f %7.1f  %-22s %-22s %-22s %-22s %-14s %-18s\n", scenario.name,
                    spreadOf(results, [](const ProbeResult& r) { return r.mainMs; }).median,
                    spreadOf(results, [](const ProbeResult& r) { return r.applicationMs; }).median,
                    cell(spreadOf(results, [](const ProbeResult& r) { return r.paintMs; }), 1).c_str(),
                    cell(spreadOf(results, [](const ProbeResult& r) { return r.paintCpuMs; }), 1).c_str(),
                    cell(spreadOf(results, [](const ProbeResult& r) { return r.filledMs; }), 1).c_str(),
                    cell(spreadOf(results, [](const ProbeResult& r) { return r.filledCpuMs; }), 1).c_str(),
                    cell(spreadOf(results, [](const ProbeResult& r) { return double(r.calls); }), 0).c_str(),
                    cell(spreadOf(results, [](const ProbeResult& r) { return r.peakMiB; }), 1).c_str());
    }
    std::printf("(Each cell: the median [best..worst] of the runs, in ms from just before the process started; CPU:\n"
                "the process's own, every thread, at that moment. main() and app: medians of the moments main()\n"
                "began and the application object stood.)\n");
}

void printCallsByFunction(const std::vector<Scenario>& scenarios)
{
    std::set<std::string> functions;
    for (const Scenario& scenario : scenarios) {
        for (const auto& entry : scenario.results.front().callsByFunction) {
            functions.insert(entry.first);
        }
    }
    std::printf("\nModule calls until the tree is filled, by function (first measured run):\n%-22s", "");
    for (const Scenario& scenario : scenarios) {
        std::printf(" %20s", scenario.name);
    }
    std::printf("\n");
    for (const std::string& function : functions) {
        std::printf("%-22s", function.c_str());
        for (const Scenario& scenario : scenarios) {
            const auto& calls = scenario.results.front().callsByFunction;
            const auto found = calls.find(function);
            std::printf(" %20d", found == calls.end() ? 0 : found->second);
        }
        std::printf("\n");
    }
}

void printAims(const Scenario& baseline, const std::vector<Scenario>& keystead)
{
    const double yardstick =
        spreadOf(baseline.results, [](const ProbeResult& r) { return r.paintMs; }).median;
    std::printf("\nAims (medians; memory: the largest run):\n");
    for (const Scenario& scenario : keystead) {
        const double filled =
            spreadOf(scenario.results, [](const ProbeResult& r) { return r.filledMs; }).median;
        const double peak = spreadOf(scenario.results, [](const ProbeResult& r) { return r.peakMiB; }).max;
        std::printf("  %-20s tree filled %.1f ms = %.2f x the yardstick's %.1f ms (aim <= %.1f x): %s\n",
                    scenario.name, filled, filled / yardstick, yardstick, TimeAimFactor,
                    filled <= TimeAimFactor * yardstick ? "held" : "MISSED");
        std::printf("  %-20s peak RSS %.1f MiB (aim < %.0f MiB): %s\n", scenario.name, peak, MemoryAimMiB,
                    peak < MemoryAimMiB ? "held" : "MISSED");
    }
}

// The theme-folder row against the plain row of one token: what the start cost more, in CPU until
// the tree was filled, beside one decoding of its top background.
void printLargeBackground(const Scenario& plain, const Scenario& large, double decodeMs)
{
    const auto cpu = [](const Scenario& scenario) {
        return spreadOf(scenario.results, [](const ProbeResult& r) { return r.filledCpuMs; }).median;
    };
    const double more = cpu(large) - cpu(plain);
    std::printf("\nTop background of 5,000 x 5,000 (medians, CPU until the tree is filled): %.1f ms more than the "
                "plain start; one decoding of it by Qt's reader in this process: %.1f ms (aim: at most one "
                "decoding more): %s\n",
                more, decodeMs, more <= decodeMs ? "held" : "MISSED");
}

int runsFromArguments(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--runs" && std::atoi(argv[2]) > 0) {
        return std::atoi(argv[2]);
    }
    if (argc == 1) {
        return DefaultRuns;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The driver goes through the program's start too; what it measures are the probes' own starts.
    ProgramStart::prepareProcess();
    const int runs = runsFromArguments(argc, argv);
    if (runs < 0) {
        std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
        return 64;
    }
    const BenchInstallation installation;
    if (!installation.ok()) {
        std::fprintf(stderr, "bench_ui_startup: %s\n", qPrintable(installation.error()));
        return 1;
    }
    const QByteArray background = largeTopBackground();
    BenchInstallation themed;
    if (!themed.ok() ||
        !themed.useThemeWithTopBackground(QStringLiteral(KEYSTEAD_BUILT_IN_THEME), background)) {
        std::fprintf(stderr, "bench_ui_startup: %s\n", qPrintable(themed.error()));
        return 1;
    }
    std::vector<Scenario> scenarios = {{"yardstick Qt window", 0, {}},
                                       {"keystead, 1 token", 1, {}},
                                       {"keystead, 8 tokens", 8, {}},
                                       {"1 token, 5000^2 top", 1, {}, &themed}};
    const std::string loadBefore = loadAverageText();
    for (int run = -1; run < runs; ++run) {
        for (Scenario& scenario : scenarios) {
            ProbeResult result;
            const QString error = runOnce(installation, scenario, result);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "bench_ui_startup: %s: %s\n", scenario.name, qPrintable(error));
                return 1;
            }
            // Run -1 only warms the caches.
            if (run >= 0) {
                scenario.results.push_back(result);
            }
        }
    }

    std::printf(
        "keystead start-up, %s build, Qt %s, QT_QPA_PLATFORM=offscreen, %d cores; %d runs per row after one "
        "unmeasured run.\nTimes in ms from process start: median [min..max]. Tokens hold 50 objects "
        "each.\nLoad average before the runs: %s; after them: %s.\n\n",
        KEYSTEAD_BENCH_BUILD_TYPE, qVersion(), QThread::idealThreadCount(), runs, loadBefore.c_str(),
        loadAverageText().c_str());
    printTable(scenarios);
    const std::vector<Scenario> keystead(scenarios.begin() + 1, scenarios.end());
    printCallsByFunction(keystead);
    printAims(scenarios.front(), keystead);
    printLargeBackground(scenarios[1], scenarios[3], decodeCpuMs(background));
    return 0;
}
