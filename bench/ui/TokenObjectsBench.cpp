#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

#include "bench/token/BenchCertificates.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/GuiStallWatch.h"
#include "bench/ui/ModuleCallLog.h"
#include "bench/support/PeerSummary.h"
#include "token/QPKCSManager.h"
#include "ui/MainWindow.h"

// A token's objects as keystead shows and dumps them, against pkcs11-tool listing the same token in
// the same run. keystead's real main window runs in this process over the token module stand-in;
// readers 0, 1 and 2 hold SoftHSM2 tokens of 10, 200 and 1,000 public objects (certificates, each
// with its RSA public key, and a data object for an odd count).
//
// - BM_ObjectsPage: "List Token Objects" from the command until the page is filled (showObjects),
//   with its module calls (from the stand-in's call log) and the longest GUI-thread stall;
// - BM_Dump: the token dump into a file (QPKCSManager::dumpTokenObjects, which the window runs on its
//   worker thread);
// - each against `pkcs11-tool --list-objects --slot N` on the same token, run between our runs and
//   timed from its start to its end ("peer_ms"; its calls from the stand-in's call-log file).
//
// At the end a table gives the medians, the ratio to the peer and the growth per object between
// the smallest and the largest token.
//
//     bench_ui_token_objects [--benchmark_filter=...]

namespace {

constexpr int Sizes[] = {10, 200, 1000};
constexpr int Runs = 5;

CK_SLOT_ID slotOf(int objects)
{
    for (CK_SLOT_ID slot = 0; slot < std::size(Sizes); ++slot) {
        if (Sizes[slot] == objects) {
            return slot;
        }
    }
    return 0;
}

int totalCalls(const std::string& log)
{
    int total = 0;
    for (const auto& entry : ModuleCallLog::countByFunction(log)) {
        total += entry.second;
    }
    return total;
}

class ObjectsBench
{
public:
    static ObjectsBench*& instance()
    {
        static ObjectsBench* bench = nullptr;
        return bench;
    }

    bool prepare()
    {
        QList<QByteArray> labels;
        for (int objects : Sizes) {
            labels << "Objects " + QByteArray::number(objects);
        }
        return m_bench.prepare(labels);
    }

    // The tokens filled through a binding of our own, then the window over them.
    bool fillAndBuild()
    {
        {
            QPKCSManager manager;
            if (manager.initialize(m_bench.modulePath()) != 0) {
                return m_bench.fail(QStringLiteral("cannot load the token module stand-in"));
            }
            for (int objects : Sizes) {
                const QString error = BenchCertificates::storeWithKeys(manager, slotOf(objects), objects,
                                                                       QLatin1String(BenchWindow::UserPin));
                if (!error.isEmpty()) {
                    return m_bench.fail(error);
                }
            }
            manager.finalize();
        }
        if (!m_bench.build()) {
            return false;
        }
        for (int objects : Sizes) {
            if (!runUntil([&] { return m_bench.rowRead(slotOf(objects)); })) {
                return m_bench.fail(QStringLiteral("the window did not read the tokens"));
            }
        }
        return true;
    }

    BenchWindow& bench() { return m_bench; }
    GuiStallWatch& stall() { return m_stall; }

    // pkcs11-tool's listing of the slot's token: its time, and its calls in `calls`.
    double peerListing(int objects, int* calls)
    {
        const BenchWindow::ToolRun run = m_bench.runTool(
            QStringLiteral("pkcs11-tool"),
            {"--module", m_bench.modulePath(), "--slot", QString::number(slotOf(objects)), "--list-objects"}, true);
        if (!run.ok) {
            m_bench.fail(QStringLiteral("pkcs11-tool cannot list the objects"));
        }
        *calls = totalCalls(run.calls);
        return run.ms;
    }

    QTreeWidget* objectsTree() { return m_bench.window().findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget")); }

private:
    BenchWindow m_bench;
    GuiStallWatch m_stall;
};

ObjectsBench* benchOrSkip(benchmark::State& state)
{
    ObjectsBench* bench = ObjectsBench::instance();
    if (bench == nullptr || !bench->bench().ok()) {
        state.SkipWithError(bench != nullptr ? bench->bench().error().toUtf8().constData() : "not prepared");
        return nullptr;
    }
    return bench;
}

// Runs `ours` (timed, its module calls counted, and with `watchGui` the GUI thread watched) and the
// peer in turns.
template <typename Ours>
void compare(benchmark::State& state, const char* name, bool watchGui, Ours ours)
{
    ObjectsBench* bench = benchOrSkip(state);
    if (bench == nullptr) {
        return;
    }
    const int objects = static_cast<int>(state.range(0));
    std::vector<double> times;
    std::vector<double> peerTimes;
    int calls = 0;
    int peerCalls = 0;
    double stall = 0;
    for (auto _ : state) {
        bench->bench().module().clear();
        bench->stall().start();
        QElapsedTimer clock;
        clock.start();
        if (!ours(*bench, objects)) {
            state.SkipWithError("the run did not list the token");
            return;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        bench->stall().stop();
        stall = std::max(stall, bench->stall().longestStallMs());
        calls = totalCalls(bench->bench().module().text());
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        peerTimes.push_back(bench->peerListing(objects, &peerCalls));
    }
    state.counters["calls"] = calls;
    state.counters["calls_per_object"] = static_cast<double>(calls) / objects;
    state.counters["peer_calls"] = peerCalls;
    PeerSummary::instance().record(state, name, "pkcs11-tool --list-objects", "objects", objects, times, peerTimes,
                                   watchGui ? stall : -1, calls);
}

void BM_ObjectsPage(benchmark::State& state)
{
    compare(state, "objects page", true, [](ObjectsBench& bench, int objects) {
        MainWindow& window = bench.bench().window();
        window.selectTokenItem(bench.bench().rowOf(slotOf(objects)));
        window.onMenu_Token_ListTokenObjects();
        return bench.objectsTree()->topLevelItemCount() == objects;
    });
}

void BM_Dump(benchmark::State& state)
{
    // The window runs the dump on its worker thread: here it runs on this one, so the GUI thread
    // is not watched.
    compare(state, "token dump", false, [](ObjectsBench& bench, int objects) {
        QPKCSManager* manager = bench.bench().window().pkcsManager();
        CK_SESSION_HANDLE session = 0;
        if (manager->openSession(slotOf(objects), &session) != CKR_OK) {
            return false;
        }
        const quint32 rv = manager->dumpTokenObjects(session, bench.bench().path(QStringLiteral("dump.txt")));
        manager->closeSession(session);
        return rv == 0;
    });
}

void runs(benchmark::internal::Benchmark* bench)
{
    for (int objects : Sizes) {
        bench->Arg(objects);
    }
    bench->Unit(benchmark::kMillisecond)->Iterations(Runs)->UseManualTime();
}

BENCHMARK(BM_ObjectsPage)->Apply(runs);
BENCHMARK(BM_Dump)->Apply(runs);

} // namespace

int main(int argc, char** argv)
{
    ObjectsBench bench;
    ObjectsBench::instance() = &bench;
    bench.prepare();
    return bench.bench().runBenchmarks(
        argc, argv, "bench_ui_token_objects", [&] { return bench.fillAndBuild(); },
        [] { PeerSummary::instance().print("object"); });
}
