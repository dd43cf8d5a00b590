#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

#include "bench/ui/BenchInstallation.h"

class MainWindow;
class ModuleCallLog;
class QTreeWidget;
class ProgramTranslations;
class QTreeWidgetItem;
class TokenLayer;

// keystead's real main window in the benchmark's own process (Qt's offscreen platform), on a
// temporary installation (BenchInstallation) over the token module stand-in, whose readers hold
// SoftHSM2 tokens made for the benchmark. The process and the window are started as the program
// starts them (ProgramStart: the process's settings first, then the program's application object,
// its configuration, log, look and language):
//
//     ProgramStart::prepareProcess();               // first in main()
//     BenchWindow bench;
//     bench.prepare({"Bench 10", "Bench 1000"});   // before the QApplication
//     QApplication application(argc, argv);
//     fill the tokens through a QPKCSManager of their own, then bench.build();
class BenchWindow
{
public:
    static constexpr const char* UserPin = "123456";
    static constexpr const char* SoPin = "12345678";
    static constexpr int TimeoutMs = 180000;

    BenchWindow();
    ~BenchWindow();

    // The environment the window and the stand-in read, with one reader per label (slots 0, 1, ...)
    // holding a fresh SoftHSM2 token of that label. Before the application object.
    bool prepare(const QList<QByteArray>& tokenLabels);
    // The configuration, the log, the application's look and language, the token layer and the
    // window, shown, as the program's start makes them; true once a row per reader is there.
    bool build();
    void tearDown();

    // A benchmark program's main after prepare(): the program's application object, `setUp` (what
    // the benchmarks need, then build()), the registered benchmarks, `afterRuns` and the tear-down.
    // Returns the program's exit code; a failed set-up is printed under `program` and its benchmarks
    // skipped.
    int runBenchmarks(int argc, char** argv, const char* program, const std::function<bool()>& setUp,
                      const std::function<void()>& afterRuns);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    bool fail(const QString& why);

    QString modulePath() const;
    // The Java Card library stand-in the window loads next to the token module.
    QString javaCardPath() const;
    // The files of the token modules the window loads: the stand-ins and SoftHSM2 under them.
    static std::vector<std::string> moduleLibraries();
    // A file or folder inside the installation.
    QString path(const QString& name) const { return m_installation.path(name); }
    MainWindow& window() { return *m_window; }
    const ModuleCallLog& module() const { return *m_module; }
    QTreeWidget* tokenTree() const;
    QTreeWidgetItem* rowOf(CK_SLOT_ID slot) const;
    // Whether the row of the slot shows its token read.
    bool rowRead(CK_SLOT_ID slot) const;
    // How many times the row of the slot has come to show its token read, counted from the tree's
    // changes as they happen: an update whose "updating..." lasts less than a poll still counts.
    int readsOf(CK_SLOT_ID slot) const;

    // One run of a command-line program (a peer such as pkcs11-tool or openssl) to its end, timed
    // from its start. With `callLog`, the module calls of the stand-in it loads are read from the
    // file the stand-in leaves them in at C_Finalize.
    struct ToolRun
    {
        bool ok = false;
        double ms = 0;
        // The CPU time of the program (user and system) and its peak resident memory, from wait4().
        double cpuMs = 0;
        long maxRssKb = 0;
        QByteArray output;
        std::string calls;
    };
    // `environment` ("NAME=value") replaces or adds variables of this process's environment.
    ToolRun runTool(const QString& program, const QStringList& arguments, bool callLog = false,
                    const QList<QByteArray>& environment = {}) const;

private:
    void noteReads();

    BenchInstallation m_installation;
    QString m_error;
    std::unique_ptr<ProgramTranslations> m_translations;
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ModuleCallLog> m_module;
    int m_readers = 0;
    std::map<CK_SLOT_ID, bool> m_shownRead;
    std::map<CK_SLOT_ID, int> m_reads;
    std::vector<QMetaObject::Connection> m_rowWatch;
};

// Runs the GUI thread's event loop until `done` holds; false after the time-out.
bool runUntil(const std::function<bool()>& done, int timeoutMs = BenchWindow::TimeoutMs);
// Runs the GUI thread's event loop this long.
void runFor(int ms);
