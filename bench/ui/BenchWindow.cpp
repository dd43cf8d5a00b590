/*
 * Runs keystead's main window inside the benchmark process and gives the benchmarks their tools.
 * prepare() writes the token configuration and exports the installation's environment before the
 * application object exists; build() starts the configuration, log, look, token layer and window
 * after it; tearDown() takes them down again. Four model signals of the token tree feed
 * noteReads(), which counts per slot each time a row turns read, so readsOf() catches changes
 * briefer than a poll. runUntil and runFor turn the GUI thread's event loop, and runTool times an
 * outside program started with posix_spawnp and reaped with wait4.
 */
#include "bench/ui/BenchWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include "foundation/ProgramTranslations.h"
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/KSU_Application.h"
#include "app/entry/ProgramStart.h"
#include "bench/ui/ModuleCallLog.h"
#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"

// The process's own environment, which runTool copies entry by entry into the child's.
extern char** environ;

namespace {

// Replaces any earlier contents; false when the file cannot be opened or fewer bytes than `text`
// were written.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// A 1 ms timer checks `done` from inside the loop and quits it once `done` holds or the time-out
// has passed. Checking before exec() skips the loop when `done` already holds. The result is
// `done` asked once more, so it is false only when the time-out ended the wait.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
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

// No start-up token set: prepare() makes this benchmark's own tokens.
BenchWindow::BenchWindow() : m_installation(BenchInstallation::Tokens::None) {}

BenchWindow::~BenchWindow()
{
    tearDown();
}

// `setUp` runs only if nothing failed before it. The benchmarks are initialised and run either
// way, and the exit code is 1 whenever any failure was recorded.
int BenchWindow::runBenchmarks(int argc, char** argv, const char* program, const std::function<bool()>& setUp,
                               const std::function<void()>& afterRuns)
{
    // The program's own application object, as its start makes it (ProgramStart::prepareProcess ran
    // first, in the benchmark's main()).
    KSU_Application application(argc, argv);
    if (ok()) {
        setUp();
    }
    if (!ok()) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(error()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    afterRuns();
    tearDown();
    return ok() ? 0 : 1;
}

// Only the first failure is kept, so error() names the cause, not a later consequence. Returning
// false lets callers write `return fail(...)` or `done || fail(...)`.
bool BenchWindow::fail(const QString& why)
{
    if (m_error.isEmpty()) {
        m_error = why;
    }
    return false;
}

QString BenchWindow::modulePath() const
{
    return m_installation.path(QStringLiteral("system/libbrondelp11.so"));
}

QString BenchWindow::javaCardPath() const
{
    return m_installation.path(QStringLiteral("system/libbrondeljc1.so"));
}

// Paths fixed at build time by these macros.
std::vector<std::string> BenchWindow::moduleLibraries()
{
    return {KEYSTEAD_P11_MODULE, KEYSTEAD_JC_LIBRARY, KEYSTEAD_SOFTHSM2_MODULE};
}

// Example: labels {"Digital IDs", "Bench IDs 2000"} write [slot.0] with "Bench Reader 0" holding
// "Digital IDs" and [slot.1] with "Bench Reader 1" holding "Bench IDs 2000", and set m_readers to
// 2, the row count build() waits for.
bool BenchWindow::prepare(const QList<QByteArray>& tokenLabels)
{
    if (!m_installation.ok()) {
        return fail(m_installation.error());
    }
    // Set with qputenv so this process and every program it starts read the installation.
    const QProcessEnvironment environment = m_installation.environment();
    for (const QString& name : environment.keys()) {
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    }
    const QString tokens = m_installation.path(QStringLiteral("tokens"));
    QByteArray readers = "[backend]\nmodule = " KEYSTEAD_SOFTHSM2_MODULE
                         "\nconf = softhsm2.conf\n[module]\nstate = state\n";
    for (int slot = 0; slot < tokenLabels.size(); ++slot) {
        readers += "[slot." + QByteArray::number(slot) + "]\nreader = Bench Reader " + QByteArray::number(slot) +
                   "\ntoken = " + tokenLabels.at(slot) + "\n";
    }
    m_readers = tokenLabels.size();
    // mkdir fails when "softhsm" already exists, so prepare() succeeds once per installation.
    if (!writeFile(tokens + "/softhsm2.conf", "directories.tokendir = " + tokens.toUtf8() +
                                                  "/softhsm\nobjectstore.backend = file\nlog.level = "
                                                  "ERROR\nslots.removable = false\n") ||
        !QDir(tokens).mkdir(QStringLiteral("softhsm")) || !writeFile(tokens + "/brondelp11.ini", readers)) {
        return fail(QStringLiteral("cannot write the token configuration"));
    }
    qputenv("SOFTHSM2_CONF", (tokens + "/softhsm2.conf").toLocal8Bit());
    qputenv("SIMP11_CONFIG", (tokens + "/brondelp11.ini").toLocal8Bit());
    qunsetenv("SIMP11_CALL_LOG");
    for (const QByteArray& label : tokenLabels) {
        // "--free" puts each label's token in the next free SoftHSM2 slot; each run may take up to
        // 60 s.
        QProcess tool;
        tool.start(QStringLiteral("softhsm2-util"), {"--init-token", "--free", "--label", QString::fromLatin1(label),
                                                     "--so-pin", QLatin1String(SoPin), "--pin",
                                                     QLatin1String(UserPin)});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
            return fail(QStringLiteral("softhsm2-util cannot make the tokens"));
        }
    }
    return true;
}

// Each step needs the one before it: the log and look need the configuration, and the window needs
// the started token layer.
bool BenchWindow::build()
{
    // The program's start on the benchmark's installation: its configuration, its log, its look and
    // language, its token layer and its window. Without the resource bundle the window would run
    // without its theme and style sheet, which is not the program users run.
    if (!QFile::exists(QStringLiteral(":/defaulttheme/common/theme.ini"))) {
        return fail(QStringLiteral("the program's resources are not linked into the benchmark"));
    }
    QString text;
    if (loadConfiguration(text) != 0) {
        return fail(QStringLiteral("cannot load the configuration: ") + text);
    }
    if (ProgramStart::openLog() != 0) {
        return fail(QStringLiteral("cannot open the log"));
    }
    m_translations = std::make_unique<ProgramTranslations>();
    ProgramStart::dressApplication(*qApp, *m_translations);
    m_tokens = std::make_unique<TokenLayer>();
    const TokenLayer::LoadResult loaded = m_tokens->loadConfigured();
    if (loaded.failed != TokenLayer::Component::None) {
        // The failing code is shown in hexadecimal, e.g. 0x7e.
        return fail(QStringLiteral("cannot load %1 (0x%2)").arg(loaded.path).arg(loaded.code, 0, 16));
    }
    m_tokens->start();
    m_window = std::make_unique<MainWindow>(*m_tokens);
    m_window->show();
    QAbstractItemModel* rows = tokenTree()->model();
    const auto note = [this] { noteReads(); };
    // The tree is the context object, so Qt drops these connections when the tree is destroyed.
    m_rowWatch = {QObject::connect(rows, &QAbstractItemModel::dataChanged, tokenTree(), note),
                  QObject::connect(rows, &QAbstractItemModel::rowsInserted, tokenTree(), note),
                  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, tokenTree(), note),
                  QObject::connect(rows, &QAbstractItemModel::modelReset, tokenTree(), note)};
    // Rows already in the tree when the watch starts are noted at once.
    noteReads();
    m_module = std::make_unique<ModuleCallLog>(modulePath().toStdString());
    if (!m_module->found()) {
        return fail(QStringLiteral("the window did not load the token module stand-in"));
    }
    // Waits up to TimeoutMs for exactly one top-level row per label given to prepare().
    return runUntil([this] { return tokenTree()->topLevelItemCount() == m_readers; }) ||
           fail(QStringLiteral("the window did not list the readers"));
}

// Called from runBenchmarks and from the destructor; the second call finds nothing built, so the
// logger and configuration are freed once.
void BenchWindow::tearDown()
{
    // The call log goes before the window and token layer are destroyed.
    m_module.reset();
    // The window's rows go with it; nothing is counted while they do.
    for (const QMetaObject::Connection& watch : m_rowWatch) {
        QObject::disconnect(watch);
    }
    m_rowWatch.clear();
    const bool built = m_window != nullptr || m_tokens != nullptr;
    m_window.reset();
    m_tokens.reset();
    if (built) {
        closeLogger();
        freeConfiguration();
    }
}

// Looked up by object name on every call; null when the window has no such tree.
QTreeWidget* BenchWindow::tokenTree() const
{
    return m_window->findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"));
}

// Linear scan: each row keeps its slot number in column 0's user data. Null when no row has that
// slot.
QTreeWidgetItem* BenchWindow::rowOf(CK_SLOT_ID slot) const
{
    for (int index = 0; index < tokenTree()->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = tokenTree()->topLevelItem(index);
        if (row->data(0, Qt::UserRole).toUInt() == slot) {
            return row;
        }
    }
    return nullptr;
}

bool BenchWindow::rowRead(CK_SLOT_ID slot) const
{
    const QTreeWidgetItem* row = rowOf(slot);
    // Column 1's user data holds the row's TokenRowStatus; a missing row counts as not read.
    return row != nullptr && row->data(1, Qt::UserRole).value<TokenRowStatus>().isRead();
}

int BenchWindow::readsOf(CK_SLOT_ID slot) const
{
    const auto found = m_reads.find(slot);
    return found != m_reads.end() ? found->second : 0;
}

// Counts rising edges only. For slot 1, not-read then read adds one; read then read adds nothing;
// a row removed and a new one shown read adds one again.
void BenchWindow::noteReads()
{
    std::map<CK_SLOT_ID, bool> shown;
    for (int index = 0; index < tokenTree()->topLevelItemCount(); ++index) {
        const CK_SLOT_ID slot = tokenTree()->topLevelItem(index)->data(0, Qt::UserRole).toUInt();
        shown[slot] = rowRead(slot);
        if (shown[slot] && !m_shownRead[slot]) {
            ++m_reads[slot];
        }
    }
    // A row taken away shows nothing; the next row of its slot that shows a token read counts.
    m_shownRead = std::move(shown);
}

BenchWindow::ToolRun BenchWindow::runTool(const QString& program, const QStringList& arguments, bool callLog,
                                          const QList<QByteArray>& environment) const
{
    ToolRun run;
    const QByteArray log = m_installation.path(QStringLiteral("tool-calls.log")).toLocal8Bit();
    const QByteArray output = m_installation.path(QStringLiteral("tool-output.txt")).toLocal8Bit();
    // An old log is removed so that a run which writes none cannot return the previous run's
    // calls.
    QFile::remove(QString::fromLocal8Bit(log));

    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments) {
        words.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    // argv points into `words`, which stays alive until the spawn has copied it.
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    QByteArray logVariable = "SIMP11_CALL_LOG=" + log;
    QList<QByteArray> added = environment;
    if (callLog) {
        added.append(logVariable);
    }
    std::vector<char*> envp;
    // An inherited entry is dropped when an added entry starts with the same "NAME=", so added
    // variables win. Example: adding "SOFTHSM2_CONF=/x" drops the inherited SOFTHSM2_CONF.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const QByteArray entry = QByteArray::fromRawData(*variable, static_cast<int>(std::strlen(*variable)));
        // The name keeps its '=', so "PATH=" does not match an added "PATHEXT=...".
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced = std::any_of(added.begin(), added.end(),
                                          [&name](const QByteArray& mine) { return mine.startsWith(name); });
        if (!replaced) {
            envp.push_back(*variable);
        }
    }
    for (QByteArray& mine : added) {
        envp.push_back(mine.data());
    }
    envp.push_back(nullptr);

    // Spawned, not forked: a fork would leave this process's memory copy-on-write, and the first
    // writes after it (the window freeing its rows) would pay for that in page faults that no real
    // use of the window meets.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to tool-output.txt, created with mode 0600; its standard
    // error is discarded.
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    // The program is looked up in PATH.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage
    {
    };
    // A failed spawn never waits; wait4 also returns the child's own resource usage.
    const bool ended = spawned == 0 && wait4(child, &status, 0, &usage) == child;
    // Wall time is set even when the spawn or wait failed.
    run.ms = clock.nsecsElapsed() / 1e6;
    if (ended) {
        const auto ms = [](const timeval& time) {
            // Seconds and microseconds as milliseconds, e.g. 1 s 250000 µs gives 1250.
            return time.tv_sec * 1e3 + time.tv_usec / 1e3;
        };
        run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
        run.maxRssKb = usage.ru_maxrss;
    }
    // Only a normal exit with status 0 counts as success; a signal or non-zero code does not.
    run.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile written(QString::fromLocal8Bit(output));
    if (written.open(QIODevice::ReadOnly)) {
        run.output = written.readAll();
    }
    QFile calls(QString::fromLocal8Bit(log));
    // The call log is read only when the caller asked for it.
    if (callLog && calls.open(QIODevice::ReadOnly)) {
        run.calls = calls.readAll().toStdString();
    }
    return run;
}
