#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/Configuration.h"
#include "bench/token/BenchCertificates.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/GuiStallWatch.h"
#include "bench/ui/ModuleCallLog.h"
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
//   5 ms timer on that thread that notes how late each tick comes ("stall_ms");
// - the live heap over a long run of events that another program changed the 1-certificate token
//   (glibc's count of allocated bytes): after a first tenth of them, and after all, and the growth
//   per thousand events in between ("heap_growth_kb_per_1000"), which stays near 0.
//
//     bench_ui_token_events [--benchmark_filter=...]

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

void reportCalls(benchmark::State& state, const std::string& log, int certificates)
{
    int total = 0;
    for (const auto& [function, count] : ModuleCallLog::countByFunction(log)) {
        state.counters[function] = count;
        total += count;
    }
    state.counters["calls"] = total;
    state.counters["calls_per_cert"] = static_cast<double>(total) / certificates;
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

    bool buildWindow() { return m_bench.build(); }
    void tearDown() { m_bench.tearDown(); }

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
    double longestStall = 0;
    for (auto _ : state) {
        if (!(insert ? bench->ensureAbsent(certificates) : bench->ensurePresent(certificates))) {
            state.SkipWithError("the token did not settle before the event");
            return;
        }
        bench->module().clear();
        bench->stall().start();
        QElapsedTimer clock;
        clock.start();
        if (insert) {
            bench->insert(certificates);
        } else {
            bench->post(certificates);
            // The row goes back to "updating..." first.
            runUntil([&] { return !bench->rowRead(slot); });
        }
        const bool read = runUntil([&] { return bench->rowRead(slot); });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        runFor(SettleMs);
        bench->stall().stop();
        log = bench->module().text();
        longestStall = std::max(longestStall, bench->stall().longestStallMs());
        if (!read) {
            state.SkipWithError("the row was not read");
            return;
        }
    }
    reportCalls(state, log, certificates);
    state.counters["stall_ms"] = longestStall;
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
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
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
            // The stand-in's call log lives in this process too; it is the bench's, not the window's.
            bench->module().clear();
            bench->post(certificates);
            runUntil([&] { return !bench->rowRead(slot); });
            if (!runUntil([&] { return bench->rowRead(slot); })) {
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
    bench->Iterations(EventIterations)->UseManualTime();
}

BENCHMARK(BM_CacheRefresh)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_InsertEvent)->Apply(eventRuns);
BENCHMARK(BM_UpdateEvent)->Apply(eventRuns);
BENCHMARK(BM_PkcsToolReference)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_HeapAcrossEvents)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    EventsBench bench;
    EventsBench::instance() = &bench;
    bench.prepareEnvironment();
    QApplication application(argc, argv);
    if (bench.ok()) {
        bench.prepareTokens() && bench.buildWindow();
    }
    if (!bench.ok()) {
        std::fprintf(stderr, "bench_ui_token_events: %s\n", qPrintable(bench.error()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.tearDown();
    return bench.ok() ? 0 : 1;
}
