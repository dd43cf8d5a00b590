#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/GuiStallWatch.h"
#include "bench/support/LoadBand.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "bench/token/BenchCertificates.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/ModuleCallLog.h"
#include "token/QPKCSManager.h"
#include "ui/MainWindow.h"

// A token's objects as keystead shows and dumps them, against pkcs11-tool listing the same token in
// the same run. keystead's real main window runs in this process over the token module stand-in;
// readers 0 to 3 hold SoftHSM2 tokens of 10, 200, 1,000 and 5,000 public objects (certificates,
// each with its RSA public key, and a data object for an odd count).
//
// - BM_ObjectsPage: "List Token Objects" from the command until the page is filled (showObjects),
//   with its module calls (from the stand-in's call log) and the longest GUI-thread stall;
// - BM_Dump: the token dump into a file (QPKCSManager::dumpTokenObjects, which the window runs on its
//   worker thread);
// - each against `pkcs11-tool --list-objects` on the same token, run between our runs and timed from
//   its start to its end ("peer_ms"; its calls from the stand-in's call-log file). SoftHSM2 reads
//   every token of its folder when it starts: pkcs11-tool runs over a copy of the token in a
//   SoftHSM2 folder of its own, behind a stand-in with that one reader, so that it loads the objects
//   it lists and no others (the window loaded all of them once, when it started).
// - "stall_ms" and "stall_cpu_ms": the longest step of the GUI thread meanwhile, its wall time and
//   the most CPU time it used between two turns of its event loop.
//
// Each run prints a line with both sides' wall and CPU time and the load; at the end a table gives
// the median, worst and best runs of both sides, wall and CPU, their ratios and the growth per
// object between the smallest and the largest token.
//
//     bench_ui_token_objects [--benchmark_filter=...]

namespace {

constexpr int Sizes[] = {10, 200, 1000, 5000};
constexpr int RunCount = 5;

CK_SLOT_ID slotOf(int objects)
{
    for (CK_SLOT_ID slot = 0; slot < std::size(Sizes); ++slot) {
        if (Sizes[slot] == objects) {
            return slot;
        }
    }
    return 0;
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
            labels << labelOf(objects);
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
        for (int objects : Sizes) {
            if (!makePeerFolder(objects)) {
                return m_bench.fail(QStringLiteral("cannot lay out the token of %1 objects for pkcs11-tool").arg(objects));
            }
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

    // pkcs11-tool's listing of the token, alone in its SoftHSM2 folder: its run, and its calls in
    // `calls`.
    BenchWindow::ToolRun peerListing(int objects, int* calls)
    {
        const QString folder = peerFolder(objects);
        const BenchWindow::ToolRun run = m_bench.runTool(
            QStringLiteral("pkcs11-tool"), {"--module", m_bench.modulePath(), "--slot", "0", "--list-objects"}, true,
            {"SOFTHSM2_CONF=" + QFile::encodeName(folder + QStringLiteral("/softhsm2.conf")),
             "SIMP11_CONFIG=" + QFile::encodeName(folder + QStringLiteral("/brondelp11.ini"))});
        if (!run.ok) {
            m_bench.fail(QStringLiteral("pkcs11-tool cannot list the objects"));
        }
        *calls = ModuleCallLog::total(run.calls);
        return run;
    }

    QTreeWidget* objectsTree() { return m_bench.window().findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget")); }

private:
    static QByteArray labelOf(int objects) { return "Objects " + QByteArray::number(objects); }
    QString peerFolder(int objects) const { return m_bench.path(QStringLiteral("peer-%1").arg(objects)); }

    // A copy of the token of `objects` objects in a SoftHSM2 folder of its own, with the stand-in's
    // configuration of one reader (slot 0) holding it. SoftHSM2 keeps each token in a folder of its
    // own, whose token.object holds the label padded with spaces.
    bool makePeerFolder(int objects) const
    {
        const QDir tokens(m_bench.path(QStringLiteral("tokens/softhsm")));
        QByteArray padded = labelOf(objects);
        padded += QByteArray(32 - padded.size(), ' ');
        QString source;
        for (const QString& name : tokens.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile token(tokens.filePath(name) + QStringLiteral("/token.object"));
            if (token.open(QIODevice::ReadOnly) && token.readAll().contains(padded)) {
                source = tokens.filePath(name);
            }
        }
        const QString folder = peerFolder(objects);
        const QString copy = folder + QStringLiteral("/softhsm/") + QFileInfo(source).fileName();
        if (source.isEmpty() || !QDir().mkpath(copy)) {
            return false;
        }
        for (const QString& name : QDir(source).entryList(QDir::Files)) {
            if (!QFile::copy(source + QLatin1Char('/') + name, copy + QLatin1Char('/') + name)) {
                return false;
            }
        }
        return writeText(folder + QStringLiteral("/softhsm2.conf"),
                         "directories.tokendir = " + QFile::encodeName(folder) +
                             "/softhsm\nobjectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n") &&
               writeText(folder + QStringLiteral("/brondelp11.ini"),
                         "[backend]\nmodule = " KEYSTEAD_SOFTHSM2_MODULE "\nconf = softhsm2.conf\n[module]\nstate = "
                         "state\n[slot.0]\nreader = Bench Reader 0\ntoken = " +
                             labelOf(objects) + "\n");
    }

    static bool writeText(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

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
    Runs mine;
    Runs peer;
    int calls = 0;
    int peerCalls = 0;
    GuiSteps stall;
    LoadBand::holdRow(state);
    for (auto _ : state) {
        bench->bench().module().clear();
        bench->stall().start();
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuMs();
        if (!ours(*bench, objects)) {
            state.SkipWithError("the run did not list the token");
            return;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpuMs = processCpuMs() - cpu;
        bench->stall().stop();
        stall.add(bench->stall().longest());
        calls = ModuleCallLog::total(bench->bench().module().text());
        state.SetIterationTime(ms / 1000);
        mine.add(ms, cpuMs);
        const BenchWindow::ToolRun theirs = bench->peerListing(objects, &peerCalls);
        peer.add(theirs.ms, theirs.cpuMs);
        char step[64] = "";
        if (watchGui) {
            std::snprintf(step, sizeof step, ", step %.1f / %.1f ms", bench->stall().longest().wallMs,
                          bench->stall().longest().cpuMs);
        }
        std::printf("  %s %d: %.1f ms, %.1f ms CPU%s, %d calls; pkcs11-tool %.1f ms, %.1f ms CPU, %d calls; load %s\n",
                    name, objects, ms, cpuMs, step, calls, theirs.ms, theirs.cpuMs, peerCalls,
                    loadAverageText().c_str());
        if (watchGui) {
            std::fputs(bench->stall().describeLongSteps().c_str(), stdout);
        }
        std::fflush(stdout);
    }
    state.counters["calls"] = calls;
    state.counters["calls_per_object"] = static_cast<double>(calls) / objects;
    state.counters["peer_calls"] = peerCalls;
    PeerSummary::instance().record(state, name, "pkcs11-tool --list-objects", "objects", objects, mine, peer,
                                   watchGui ? stall : GuiSteps(), calls);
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
    bench->Unit(benchmark::kMillisecond)->Iterations(runCount(RunCount))->UseManualTime();
}

BENCHMARK(BM_ObjectsPage)->Apply(runs);
BENCHMARK(BM_Dump)->Apply(runs);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    ObjectsBench bench;
    ObjectsBench::instance() = &bench;
    bench.prepare();
    return bench.bench().runBenchmarks(
        argc, argv, "bench_ui_token_objects", [&] { return bench.fillAndBuild(); },
        [] { PeerSummary::instance().print("object"); });
}
