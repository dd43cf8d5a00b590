#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/KSU_Application.h"
#include "app/entry/ProgramStart.h"
#include "bench/support/GuiStallWatch.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "bench/token/BenchCertificates.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/ModuleCallLog.h"
#include "bench/ui/ModuleHeapMeter.h"
#include "foundation/Configuration.h"
#include "tests/support/StatusKb.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"

// Slot events in keystead's real main window over the token module stand-in, with tokens of 1, 200
// and 1,000 public certificates (readers 0, 1 and 2):
// - the module calls of one refresh of the token-certificate cache, of one inserted token and of
//   one token changed by another program, each until its row shows the token and the window has
//   settled, from the stand-in's call log; on a real card every call is card input and output, so
//   calls_per_cert is the figure to watch;
// - as the reference, the calls of `pkcs11-tool --list-objects --type cert` on the same token
//   through the stand-in (its call log, left in a file at C_Finalize);
// - the longest stall of the GUI thread while the window handles each event, measured by a
//   5 ms timer on that thread that notes how late each tick comes ("stall_ms"), and the most CPU
//   time the thread used between two ticks ("stall_cpu_ms"), its own work whatever the load;
// - the live heap over a run of events that another program changed the 1-certificate token
//   (glibc's count of allocated bytes): after a first tenth of them, and after all, and the growth
//   per thousand events in between ("heap_growth_kb_per_1000"), which stays near 0. The stand-ins'
//   call logs, which live in this process and grow until their bound, are cleared before each event.
//
// With --heap-minutes=N (and --heap-interval-ms=M, 500 by default) the program runs no benchmark
// but the long run of the live heap: one event every M ms for N minutes, the heap read each minute
// and split between the token modules and the rest (ModuleHeapMeter), so that growth in the
// stand-ins or SoftHSM2 is not taken for the window's. It keeps the caller's QT_QPA_PLATFORM (the
// benchmarks run offscreen), so the window can be watched on an X server.
//
//     bench_ui_token_events [--benchmark_filter=...]
//     bench_ui_token_events --heap-minutes=30

namespace {

constexpr int Sizes[] = {1, 200, 1000};
constexpr int EventIterations = 3;
// After its row shows the token, the window is watched this long for calls the event still makes.
constexpr int SettleMs = 300;

CK_SLOT_ID slotOf(int certificates)
{
    for (CK_SLOT_ID slot = 0; slot < std::size(Sizes); ++slot) {
        if (Sizes[slot] == certificates) {
            return slot;
        }
    }
    return 0;
}

QByteArray labelOf(int certificates)
{
    return "Bench " + QByteArray::number(certificates);
}

// The calls of the log as the benchmark's counters, by function and in total; returns the total.
int reportCalls(benchmark::State& state, const std::string& log, int certificates)
{
    for (const auto& [function, count] : ModuleCallLog::countByFunction(log)) {
        state.counters[function] = count;
    }
    const int total = ModuleCallLog::total(log);
    state.counters["calls"] = total;
    state.counters["calls_per_cert"] = static_cast<double>(total) / certificates;
    return total;
}

class EventsBench
{
public:
    static EventsBench*& instance()
    {
        static EventsBench* bench = nullptr;
        return bench;
    }

    // Before the application object: the environment the window and the stand-in read.
    bool prepareEnvironment()
    {
        QList<QByteArray> labels;
        for (int certificates : Sizes) {
            labels << labelOf(certificates);
        }
        return m_bench.prepare(labels);
    }

    // The tokens filled, the reference listed, then every token taken out, before the window.
    bool prepareTokens()
    {
        {
            QPKCSManager manager;
            if (manager.initialize(modulePath()) != 0) {
                return fail(QStringLiteral("cannot load the token module stand-in"));
            }
            for (int certificates : Sizes) {
                const QString error = BenchCertificates::store(manager, slotOf(certificates), certificates,
                                                               QLatin1String(BenchWindow::UserPin));
                if (!error.isEmpty()) {
                    return fail(error);
                }
            }
            manager.finalize();
        }
        for (int certificates : Sizes) {
            if (!listWithTool(certificates)) {
                return false;
            }
        }
        QPKCSManager manager;
        if (manager.initialize(modulePath()) != 0) {
            return fail(QStringLiteral("cannot load the token module stand-in"));
        }
        const ModuleCallLog module(modulePath().toStdString());
        for (int certificates : Sizes) {
            module.control<int (*)(CK_SLOT_ID)>("simp11_remove_token")(slotOf(certificates));
        }
        manager.finalize();
        return true;
    }

    bool buildWindow()
    {
        if (!m_bench.build()) {
            return false;
        }
        m_javaCard = std::make_unique<ModuleCallLog>(m_bench.javaCardPath().toStdString());
        return true;
    }
    void tearDown()
    {
        m_javaCard.reset();
        m_bench.tearDown();
    }

    bool ok() const { return m_bench.ok(); }
    const QString& error() const { return m_bench.error(); }

    QString modulePath() const { return m_bench.modulePath(); }
    const ModuleCallLog& module() const { return m_bench.module(); }
    MainWindow& window() { return m_bench.window(); }
    GuiStallWatch& stall() { return m_stall; }
    const std::string& referenceLog(int certificates) { return m_reference[certificates]; }

    TokenRowStatus statusOf(CK_SLOT_ID slot) const
    {
        const QTreeWidgetItem* row = m_bench.rowOf(slot);
        return row != nullptr ? row->data(1, Qt::UserRole).value<TokenRowStatus>()
                              : TokenRowStatus::toBeRead();
    }

    bool rowRead(CK_SLOT_ID slot) const { return m_bench.rowRead(slot); }
    int readsOf(CK_SLOT_ID slot) const { return m_bench.readsOf(slot); }
    bool rowAbsent(CK_SLOT_ID slot) const { return !statusOf(slot).hasToken(); }

    void insert(int certificates)
    {
        module().control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(
            slotOf(certificates), labelOf(certificates).constData());
    }
    void remove(int certificates)
    {
        module().control<int (*)(CK_SLOT_ID)>("simp11_remove_token")(slotOf(certificates));
    }
    // Both stand-ins keep a log of the calls they were given, in this process: bounded (20,000 and
    // 4,096 lines), the bench's own and not the window's. A heap run clears them before each event.
    void clearCallLogs()
    {
        module().clear();
        if (m_javaCard != nullptr) {
            if (const auto clear = m_javaCard->control<void (*)()>("simjc_clear_log")) {
                clear();
            }
        }
    }
    void post(int certificates)
    {
        module().control<int (*)(CK_SLOT_ID)>("simp11_post_event")(slotOf(certificates));
    }

    bool ensurePresent(int certificates)
    {
        const CK_SLOT_ID slot = slotOf(certificates);
        if (!rowRead(slot)) {
            insert(certificates);
        }
        return runUntil([&] { return rowRead(slot); }) && settled();
    }

    bool ensureAbsent(int certificates)
    {
        const CK_SLOT_ID slot = slotOf(certificates);
        if (!rowAbsent(slot)) {
            remove(certificates);
        }
        return runUntil([&] { return rowAbsent(slot); }) && settled();
    }

private:
    bool fail(const QString& why) { return m_bench.fail(why); }

    static bool settled()
    {
        runFor(SettleMs);
        return true;
    }

    bool listWithTool(int certificates)
    {
        const BenchWindow::ToolRun run =
            m_bench.runTool(QStringLiteral("pkcs11-tool"),
                            {"--module", modulePath(), "--slot", QString::number(slotOf(certificates)),
                             "--list-objects", "--type", "cert"},
                            true);
        if (!run.ok || run.calls.empty()) {
            return fail(QStringLiteral("pkcs11-tool cannot list the certificates"));
        }
        m_reference[certificates] = run.calls;
        return true;
    }

    BenchWindow m_bench;
    GuiStallWatch m_stall;
    std::map<int, std::string> m_reference;
    std::unique_ptr<ModuleCallLog> m_javaCard;
};

EventsBench* benchOrSkip(benchmark::State& state)
{
    EventsBench* bench = EventsBench::instance();
    if (bench == nullptr || !bench->ok()) {
        state.SkipWithError(bench != nullptr ? bench->error().toUtf8().constData() : "not prepared");
        return nullptr;
    }
    return bench;
}

// What a refresh of one slot's certificates in the token-certificate cache costs.
void BM_CacheRefresh(benchmark::State& state)
{
    EventsBench* bench = benchOrSkip(state);
    const int certificates = static_cast<int>(state.range(0));
    if (bench == nullptr || !bench->ensurePresent(certificates)) {
        state.SkipWithError("the token did not come in");
        return;
    }
    std::string log;
    for (auto _ : state) {
        state.PauseTiming();
        bench->module().clear();
        state.ResumeTiming();
        bench->window().pkcsManager()->cacheCertificates(slotOf(certificates), SlotTokenPresent);
        state.PauseTiming();
        log = bench->module().text();
        state.ResumeTiming();
    }
    reportCalls(state, log, certificates);
}

// One slot event, from the stand-in's control until the row shows the token: its module calls and
// the longest GUI-thread stall.
void runEvent(benchmark::State& state, bool insert)
{
    EventsBench* bench = benchOrSkip(state);
    if (bench == nullptr) {
        return;
    }
    const int certificates = static_cast<int>(state.range(0));
    const CK_SLOT_ID slot = slotOf(certificates);
    std::string log;
    GuiSteps longest;
    Runs runs;
    for (auto _ : state) {
        if (!(insert ? bench->ensureAbsent(certificates) : bench->ensurePresent(certificates))) {
            state.SkipWithError("the token did not settle before the event");
            return;
        }
        bench->module().clear();
        const int reads = bench->readsOf(slot);
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuMs();
        if (insert) {
            bench->insert(certificates);
        } else {
            bench->post(certificates);
        }
        // The stand-in's control runs on this thread (an inserted token is read into SoftHSM2
        // there): the window's steps are watched from its return on.
        bench->stall().start();
        const bool read = runUntil([&] { return bench->readsOf(slot) > reads; });
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpuMs = processCpuMs() - cpu;
        state.SetIterationTime(ms / 1000);
        runs.add(ms, cpuMs);
        runFor(SettleMs);
        bench->stall().stop();
        log = bench->module().text();
        longest.add(bench->stall().longest());
        if (!read) {
            state.SkipWithError("the row was not read");
            return;
        }
        std::printf("  %s %d: %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; load %s\n", insert ? "inserted" : "changed",
                    certificates, ms, cpuMs, bench->stall().longest().wallMs, bench->stall().longest().cpuMs,
                    loadAverageText().c_str());
        std::fputs(bench->stall().describeLongSteps().c_str(), stdout);
        std::fflush(stdout);
    }
    const int calls = reportCalls(state, log, certificates);
    const int peerCalls = ModuleCallLog::total(bench->referenceLog(certificates));
    PeerSummary::instance().record(state, insert ? "token inserted" : "token changed",
                                   "pkcs11-tool --list-objects --type cert: " + std::to_string(peerCalls) + " calls",
                                   "certificates", certificates, runs, Runs(), longest, calls);
}

void BM_InsertEvent(benchmark::State& state)
{
    runEvent(state, true);
}

void BM_UpdateEvent(benchmark::State& state)
{
    runEvent(state, false);
}

// The bytes the program has allocated and not freed, as glibc counts them.
double liveHeapKb()
{
    return static_cast<double>(ModuleHeapMeter::liveHeapBytes()) / 1024.0;
}

// A long run of events of the 1-certificate token, each handled to the end (the row read again):
// the heap after the first tenth (the caches filled) and at the end.
void BM_HeapAcrossEvents(benchmark::State& state)
{
    EventsBench* bench = benchOrSkip(state);
    const int certificates = Sizes[0];
    if (bench == nullptr || !bench->ensurePresent(certificates)) {
        state.SkipWithError("the token did not come in");
        return;
    }
    const int events = static_cast<int>(state.range(0));
    const int warmUp = events / 10;
    const CK_SLOT_ID slot = slotOf(certificates);
    double afterWarmUp = 0;
    for (auto _ : state) {
        for (int event = 0; event < events; ++event) {
            if (event == warmUp) {
                afterWarmUp = liveHeapKb();
            }
            bench->clearCallLogs();
            const int reads = bench->readsOf(slot);
            bench->post(certificates);
            if (!runUntil([&] { return bench->readsOf(slot) > reads; })) {
                state.SkipWithError("the row was not read");
                return;
            }
        }
    }
    const double atEnd = liveHeapKb();
    state.counters["heap_kb_after_warm_up"] = afterWarmUp;
    state.counters["heap_kb_at_end"] = atEnd;
    state.counters["heap_growth_kb_per_1000"] = (atEnd - afterWarmUp) * 1000.0 / (events - warmUp);
}

// `pkcs11-tool --list-objects --type cert` on the same token, counted once at the start.
void BM_PkcsToolReference(benchmark::State& state)
{
    EventsBench* bench = benchOrSkip(state);
    if (bench == nullptr) {
        return;
    }
    for (auto _ : state) {
    }
    const int certificates = static_cast<int>(state.range(0));
    reportCalls(state, bench->referenceLog(certificates), certificates);
}

// Each token size; the events three times each, timed until the row was read.
void sizes(benchmark::internal::Benchmark* bench)
{
    for (int certificates : Sizes) {
        bench->Arg(certificates);
    }
    bench->Unit(benchmark::kMillisecond);
}

void eventRuns(benchmark::internal::Benchmark* bench)
{
    sizes(bench);
    bench->Iterations(runCount(EventIterations))->UseManualTime();
}

BENCHMARK(BM_CacheRefresh)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_InsertEvent)->Apply(eventRuns);
BENCHMARK(BM_UpdateEvent)->Apply(eventRuns);
BENCHMARK(BM_PkcsToolReference)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_HeapAcrossEvents)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

// The long run: one event every `intervalMs` on the 1-certificate token for `minutes`, the heap
// read at the start and after each minute, split by ModuleHeapMeter between the token modules and
// the rest (the window, the token layer, Qt). Prints a line per reading and, from the tenth minute
// on (or the last two thirds of a shorter run), each share's growth per minute by least squares.
struct HeapSample
{
    double minute = 0;
    long events = 0;
    long reads = 0;
    ModuleHeapMeter::Reading heap;
    long rssKb = 0;
};


double slopePerMinute(const std::vector<HeapSample>& samples, std::size_t from,
                      const std::function<double(const HeapSample&)>& kb)
{
    const double count = static_cast<double>(samples.size() - from);
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (std::size_t index = from; index < samples.size(); ++index) {
        const double x = samples[index].minute;
        const double y = kb(samples[index]);
        sumX += x;
        sumY += y;
        sumXY += x * y;
        sumXX += x * x;
    }
    const double spread = count * sumXX - sumX * sumX;
    return spread > 0 ? (count * sumXY - sumX * sumY) / spread : 0;
}

// A library's column: its file name without "lib" and ".so".
std::string columnOf(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.rfind("lib", 0) == 0) {
        name.erase(0, 3);
    }
    return name.substr(0, name.find(".so"));
}

int runLongHeap(EventsBench& bench, int minutes, int intervalMs)
{
    const int certificates = Sizes[0];
    const CK_SLOT_ID slot = slotOf(certificates);
    if (!bench.ensurePresent(certificates)) {
        std::fprintf(stderr, "bench_ui_token_events: the token did not come in\n");
        return 1;
    }
    const std::vector<std::string> libraries = BenchWindow::moduleLibraries();
    const auto kb = [](std::size_t bytes) { return static_cast<double>(bytes) / 1024.0; };
    std::printf("%6s %7s %7s %10s %10s %10s", "minute", "events", "reads", "heap_kib", "rest_kib", "modules");
    for (const std::string& library : libraries) {
        std::printf(" %10s", columnOf(library).c_str());
    }
    std::printf(" %8s %8s\n", "blocks", "rss_kib");
    std::vector<HeapSample> samples;
    const auto sample = [&](double minute, long events, long reads) {
        HeapSample taken{minute, events, reads, ModuleHeapMeter::read(), KeysteadTest::statusKb("VmRSS")};
        samples.push_back(taken);
        std::printf("%6.0f %7ld %7ld %10.1f %10.1f %10.1f", minute, events, reads, kb(taken.heap.total),
                    kb(taken.heap.total - taken.heap.modules), kb(taken.heap.modules));
        for (std::size_t library = 0; library < libraries.size(); ++library) {
            std::printf(" %10.1f", kb(taken.heap.byLibrary[library]));
        }
        std::printf(" %8zu %8ld%s\n", taken.heap.blocks, taken.rssKb,
                    taken.heap.complete ? "" : "  (module table full)");
        std::fflush(stdout);
    };
    const int firstReads = bench.readsOf(slot);
    long events = 0;
    sample(0, 0, 0);
    QElapsedTimer clock;
    clock.start();
    for (int minute = 1; minute <= minutes; ++minute) {
        while (clock.elapsed() < minute * 60000LL) {
            bench.clearCallLogs();
            bench.post(certificates);
            ++events;
            const qint64 next = events * static_cast<qint64>(intervalMs);
            runUntil([&] { return clock.elapsed() >= next; });
        }
        sample(minute, events, bench.readsOf(slot) - firstReads);
    }
    const std::size_t from = minutes >= 15 ? 10 : static_cast<std::size_t>(minutes / 3);
    const double eventsPerMinute = 60000.0 / intervalMs;
    std::printf("\ngrowth from minute %zu to %d, KiB a minute (bytes an event):\n", from, minutes);
    std::vector<std::pair<std::string, std::function<double(const HeapSample&)>>> shares = {
        {"heap", [&](const HeapSample& at) { return kb(at.heap.total); }},
        {"rest", [&](const HeapSample& at) { return kb(at.heap.total - at.heap.modules); }},
        {"modules", [&](const HeapSample& at) { return kb(at.heap.modules); }}};
    for (std::size_t library = 0; library < libraries.size(); ++library) {
        shares.emplace_back(columnOf(libraries[library]),
                            [&, library](const HeapSample& at) { return kb(at.heap.byLibrary[library]); });
    }
    shares.emplace_back("rss", [](const HeapSample& at) { return static_cast<double>(at.rssKb); });
    for (const auto& [name, share] : shares) {
        const double perMinute = slopePerMinute(samples, from, share);
        std::printf("%10s %9.2f (%.1f)\n", name.c_str(), perMinute, perMinute * 1024.0 / eventsPerMinute);
    }
    return samples.back().reads >= events * 9 / 10 ? 0 : 1;
}

// The long run's options, taken out of the arguments before the benchmark library sees them.
int takeOption(int& argc, char** argv, const char* name, int otherwise)
{
    const std::size_t length = std::strlen(name);
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], name, length) == 0 && argv[index][length] == '=') {
            const int value = std::atoi(argv[index] + length + 1);
            // The null after the last argument moves down with them.
            std::copy(argv + index + 1, argv + argc + 1, argv + index);
            --argc;
            return value;
        }
    }
    return otherwise;
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    const int heapMinutes = takeOption(argc, argv, "--heap-minutes", 0);
    const int heapIntervalMs = std::max(10, takeOption(argc, argv, "--heap-interval-ms", 500));
    std::string meterError;
    if (heapMinutes > 0 && !ModuleHeapMeter::start(BenchWindow::moduleLibraries(), meterError)) {
        std::fprintf(stderr, "bench_ui_token_events: %s\n", meterError.c_str());
        return 1;
    }
    // The long run keeps the caller's platform, so that it can watch the window on an X server.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    EventsBench bench;
    EventsBench::instance() = &bench;
    bench.prepareEnvironment();
    if (heapMinutes > 0 && !platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // The program's own application object, as its start makes it.
    KSU_Application application(argc, argv);
    if (bench.ok()) {
        bench.prepareTokens() && bench.buildWindow();
    }
    if (!bench.ok()) {
        std::fprintf(stderr, "bench_ui_token_events: %s\n", qPrintable(bench.error()));
    }
    int result = 0;
    if (heapMinutes > 0) {
        result = bench.ok() ? runLongHeap(bench, heapMinutes, heapIntervalMs) : 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PeerSummary::instance().print("certificate");
    }
    bench.tearDown();
    return bench.ok() ? result : 1;
}
