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
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/Configuration.h"
#include "bench/token/BenchCertificates.h"
#include "bench/ui/BenchInstallation.h"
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
//   5 ms timer on that thread that notes how late each tick comes ("stall_ms").
//
//     bench_ui_token_events [--benchmark_filter=...]

namespace {

constexpr int Sizes[] = {1, 200, 1000};
constexpr int EventIterations = 3;
// After its row shows the token, the window is watched this long for calls the event still makes.
constexpr int SettleMs = 300;
constexpr int TimeoutMs = 180000;
const char* const UserPin = "123456";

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

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Runs the GUI thread's event loop until the condition holds; false after the time-out.
bool runUntil(const std::function<bool()>& done, int timeoutMs = TimeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(1);
    if (!done()) {
        loop.exec();
    }
    return done();
}

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= ms; });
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

    EventsBench() : m_installation(BenchInstallation::Tokens::None) {}

    // Before the application object: the environment the window and the stand-in read.
    bool prepareEnvironment()
    {
        if (!m_installation.ok()) {
            return fail(m_installation.error());
        }
        const QProcessEnvironment environment = m_installation.environment();
        for (const QString& name : environment.keys()) {
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
        }
        const QString tokens = m_installation.path(QStringLiteral("tokens"));
        QByteArray readers = "[backend]\nmodule = " KEYSTEAD_SOFTHSM2_MODULE
                             "\nconf = softhsm2.conf\n[module]\nstate = state\n";
        for (int certificates : Sizes) {
            readers += "[slot." + QByteArray::number(static_cast<qulonglong>(slotOf(certificates))) +
                       "]\nreader = Bench Reader " + QByteArray::number(certificates) +
                       "\ntoken = " + labelOf(certificates) + "\n";
        }
        if (!writeFile(tokens + "/softhsm2.conf", "directories.tokendir = " + tokens.toUtf8() +
                                                      "/softhsm\nobjectstore.backend = file\nlog.level = "
                                                      "ERROR\nslots.removable = false\n") ||
            !QDir(tokens).mkdir(QStringLiteral("softhsm")) ||
            !writeFile(tokens + "/brondelp11.ini", readers)) {
            return fail(QStringLiteral("cannot write the token configuration"));
        }
        qputenv("SOFTHSM2_CONF", (tokens + "/softhsm2.conf").toLocal8Bit());
        qputenv("SIMP11_CONFIG", (tokens + "/brondelp11.ini").toLocal8Bit());
        qunsetenv("SIMP11_CALL_LOG");
        return true;
    }

    // The tokens filled, the reference listed, then every token taken out, before the window.
    bool prepareTokens()
    {
        for (int certificates : Sizes) {
            QProcess tool;
            tool.start(QStringLiteral("softhsm2-util"),
                       {"--init-token", "--free", "--label", QString::fromLatin1(labelOf(certificates)),
                        "--so-pin", "12345678", "--pin", UserPin});
            if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
                return fail(QStringLiteral("softhsm2-util cannot make the tokens"));
            }
        }
        {
            QPKCSManager manager;
            if (manager.initialize(modulePath()) != 0) {
                return fail(QStringLiteral("cannot load the token module stand-in"));
            }
            for (int certificates : Sizes) {
                const QString error =
                    BenchCertificates::store(manager, slotOf(certificates), certificates, UserPin);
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
        QString text;
        if (loadConfiguration(text) != 0) {
            return fail(QStringLiteral("cannot load the configuration: ") + text);
        }
        m_tokens = std::make_unique<TokenLayer>();
        const TokenLayer::LoadResult loaded = m_tokens->loadConfigured();
        if (loaded.failed != TokenLayer::Component::None) {
            return fail(QStringLiteral("cannot load %1 (0x%2)").arg(loaded.path).arg(loaded.code, 0, 16));
        }
        m_tokens->start();
        m_window = std::make_unique<MainWindow>(*m_tokens);
        m_window->show();
        m_module = std::make_unique<ModuleCallLog>(modulePath().toStdString());
        if (!m_module->found()) {
            return fail(QStringLiteral("the window did not load the token module stand-in"));
        }
        return runUntil([this] { return tree()->topLevelItemCount() == static_cast<int>(std::size(Sizes)); });
    }

    void tearDown()
    {
        m_module.reset();
        m_window.reset();
        m_tokens.reset();
        freeConfiguration();
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    QString modulePath() const { return m_installation.path(QStringLiteral("system/libbrondelp11.so")); }
    const ModuleCallLog& module() const { return *m_module; }
    MainWindow& window() { return *m_window; }
    GuiStallWatch& stall() { return m_stall; }
    const std::string& referenceLog(int certificates) { return m_reference[certificates]; }

    QTreeWidget* tree() const
    {
        return m_window->findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"));
    }

    QTreeWidgetItem* rowOf(CK_SLOT_ID slot) const
    {
        for (int index = 0; index < tree()->topLevelItemCount(); ++index) {
            QTreeWidgetItem* row = tree()->topLevelItem(index);
            if (row->data(0, Qt::UserRole).toUInt() == slot) {
                return row;
            }
        }
        return nullptr;
    }

    TokenRowStatus statusOf(CK_SLOT_ID slot) const
    {
        const QTreeWidgetItem* row = rowOf(slot);
        return row != nullptr ? row->data(1, Qt::UserRole).value<TokenRowStatus>()
                              : TokenRowStatus::toBeRead();
    }

    bool rowRead(CK_SLOT_ID slot) const { return statusOf(slot).isRead(); }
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
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    static bool settled()
    {
        runFor(SettleMs);
        return true;
    }

    bool listWithTool(int certificates)
    {
        const QString log = m_installation.path(QStringLiteral("tool-calls-%1.log").arg(certificates));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SIMP11_CALL_LOG"), log);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("pkcs11-tool"),
                   {"--module", modulePath(), "--slot", QString::number(slotOf(certificates)),
                    "--list-objects", "--type", "cert"});
        if (!tool.waitForFinished(TimeoutMs) || tool.exitCode() != 0) {
            return fail(QStringLiteral("pkcs11-tool cannot list the certificates: ") +
                        QString::fromLocal8Bit(tool.readAllStandardError()));
        }
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("pkcs11-tool left no call log"));
        }
        m_reference[certificates] = file.readAll().toStdString();
        return true;
    }

    BenchInstallation m_installation;
    QString m_error;
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ModuleCallLog> m_module;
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
