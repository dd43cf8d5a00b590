#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "app/ExitCodes.h"
#include "ui/framework/ThemePicture.h"
#include "tests/support/ClaimedPicture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"

using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

const QString Program = QStringLiteral(KEYSTEAD_PROGRAM);
const QString WindowCloser = QStringLiteral(KEYSTEAD_XCLOSE);

// A private X server for one test; the display number is the one it picked itself.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_installed = !xvfb.isEmpty();
        if (!m_installed) {
            return;
        }
        // A loaded machine may take long to start the server: it is waited for until it names its
        // display or ends; the bound only ends a server that hangs.
        constexpr int Hung = 300000;
        m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!m_server.waitForStarted(Hung)) {
            m_problem = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
            return;
        }
        while (!m_server.canReadLine() && m_server.waitForReadyRead(Hung)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty()) {
            m_problem = QStringLiteral("Xvfb named no display: ") +
                        QString::fromLocal8Bit(m_server.readAllStandardError());
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    // Empty when no X server could be started.
    const QString& display() const { return m_display; }
    bool installed() const { return m_installed; }
    // Why an installed Xvfb gave no display.
    const QString& problem() const { return m_problem; }

private:
    QProcess m_server;
    bool m_installed = false;
    QString m_display;
    QString m_problem;
};

struct ProgramRun
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString closerOutput;
    int closerExitCode = -1;
    QString errors;
    // With a signal to end: the CPU time keystead had used once its window was up, and the most
    // memory it had held (-1 where not known).
    double cpuSeconds = -1;
    qint64 peakMiB = -1;
};

struct RunOptions
{
    int endSignal = 0;
    QString callLog;
    // A program keystead runs under (strace and its arguments).
    QStringList wrapper;
    QString workingFolder;
    // Variables added to the test's own environment.
    QProcessEnvironment environment;
};

// A start's bounds of CPU and memory are set for the program as it ships: under a slowing sanitizer
// they measure the sanitizer (its allocator, shadow memory and quarantine of freed blocks), so there
// they are left unchecked and the test says so, the rest of it checked.
void skipTheCostUnderASanitizer(qint64 worstPeakMiB)
{
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The bounds of CPU and memory were not checked under " << KeysteadTest::SlowingSanitizer
                     << " (the most memory a start held: " << worstPeakMiB << " MiB).";
    }
}

// A start ended by its signal to end, with status 0, within `cpuSeconds` of CPU and 300 MB; `madeOf`
// says on a failure what the CPU's bound was made of. The bounds are set for the program as it
// ships: unchecked under a slowing sanitizer (see skipTheCostUnderASanitizer).
void expectAnEndWithinItsCost(const ProgramRun& run, double cpuSeconds, const std::string& madeOf)
{
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_GT(run.cpuSeconds, 0);
    EXPECT_GT(run.peakMiB, 0);
    if (KeysteadTest::SlowingSanitizer == nullptr) {
        EXPECT_LT(run.cpuSeconds, cpuSeconds) << madeOf;
        EXPECT_LT(run.peakMiB, 300);
    }
}

// What /proc says of a process: its CPU time in seconds, the most memory it held in MiB.
void readCost(qint64 pid, ProgramRun& run)
{
    const QByteArray stat = TempDir::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) {
        const double tick = double(::sysconf(_SC_CLK_TCK));
        run.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / tick; // utime, stime
    }
    for (const QByteArray& line : TempDir::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmHWM:")) {
            run.peakMiB = line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
    }
}

// Starts keystead on the display, waits for the window with the title to appear, closes it as a
// user would (or, given a signal, sends keystead that signal once the window is up), and waits for
// the program to end.
ProgramRun runKeystead(const QString& display, const QString& windowTitle, const RunOptions& options)
{
    const int endSignal = options.endSignal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(options.environment);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!options.callLog.isEmpty()) {
        environment.insert(QStringLiteral("SIMP11_CALL_LOG"), options.callLog);
    }
    QProcess keystead;
    keystead.setProcessEnvironment(environment);
    if (!options.workingFolder.isEmpty()) {
        keystead.setWorkingDirectory(options.workingFolder);
    }
    if (options.wrapper.isEmpty()) {
        keystead.start(Program, {});
    } else {
        keystead.start(options.wrapper.first(), options.wrapper.mid(1) + QStringList{Program});
    }
    EXPECT_TRUE(keystead.waitForStarted(10000));

    QProcess closer;
    closer.setProcessEnvironment(environment);
    QStringList closerArguments = {windowTitle, QStringLiteral("30000")};
    if (endSignal != 0) {
        closerArguments << QStringLiteral("--keep");
    }
    closer.start(WindowCloser, closerArguments);
    closer.waitForFinished(40000);

    ProgramRun run;
    run.closerOutput = QString::fromLatin1(closer.readAllStandardOutput()).trimmed();
    run.closerExitCode = closer.exitCode();
    if (endSignal != 0) {
        readCost(keystead.processId(), run);
        ::kill(static_cast<pid_t>(keystead.processId()), endSignal);
    }
    if (!keystead.waitForFinished(30000)) {
        keystead.kill();
        keystead.waitForFinished(5000);
    }
    run.exitCode = keystead.exitCode();
    run.exitStatus = keystead.exitStatus();
    run.errors = QString::fromLocal8Bit(keystead.readAllStandardError());
    return run;
}

ProgramRun runKeystead(const QString& display, const QString& windowTitle, int endSignal = 0,
                       const QString& callLog = QString())
{
    RunOptions options;
    options.endSignal = endSignal;
    options.callLog = callLog;
    return runKeystead(display, windowTitle, options);
}

// The folder of the C library the tests run with, where the distribution keeps its other libraries.
QString libraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) == 0 || info.dli_fname == nullptr) {
        return QString();
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

// The text of the log of the day in the public folder, "" when there is none.
QString logOfTheDay(const TestInstallation& installation)
{
    const QStringList logs = QDir(installation.publicFolder()).entryList({"*.txt"}, QDir::Files);
    return logs.isEmpty() ? QString()
                          : QString::fromUtf8(TempDir::readFile(installation.publicFolder() + "/" + logs.first()));
}

void makeFifo(const TestInstallation& installation, const QString& relativePath)
{
    const QString path = installation.installationFolder() + "/" + relativePath;
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

class KeysteadProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        if (!m_display.installed()) {
            GTEST_SKIP() << "no X server (Xvfb is not installed) to show the window on";
        }
        ASSERT_FALSE(m_display.display().isEmpty()) << qPrintable(m_display.problem());
    }

    TestInstallation m_installation;
    VirtualDisplay m_display;
};

} // namespace

TEST_F(KeysteadProgramTest, StartsShowsItsWindowAndEndsCleanlyWhenItCloses)
{
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
    const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"));
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.closerOutput, "800x600");
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("QThread")) << run.errors.toStdString();

    // The start-up log, byte for byte, in the user's private folder.
    const QByteArray startupLog = TempDir::readFile(m_installation.startupLogPath());
    EXPECT_EQ(startupLog, QStringLiteral("CONFIG = %1/configuration.ini\nVENDOR = %1/vendor/\nLOG = %2/\n"
                                         "THEMES = %1/\nPKCS11 = %3")
                              .arg(m_installation.installationFolder(), m_installation.publicFolder(),
                                   m_installation.systemFolder())
                              .toLatin1());
    EXPECT_EQ(QString::fromLatin1(startupLog).toLatin1(), startupLog);

    // The log of the day: every statement in the log's form, the banner and the module's CK_INFO.
    const QStringList logs = QDir(m_installation.publicFolder()).entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{8}\.txt$)")).match(logs.first()).hasMatch());
    const QString log =
        QString::fromLatin1(TempDir::readFile(m_installation.publicFolder() + "/" + logs.first()));
    const QRegularExpression statement(QStringLiteral(
        R"(^\[(TRACE|DEBUG| INFO| WARN|ERROR|FATAL)\] \[ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \] )"));
    int statements = 0;
    for (const QString& line : log.split('\n')) {
        if (line.startsWith('[')) {
            ++statements;
            EXPECT_TRUE(statement.match(line).hasMatch()) << line.toStdString();
        }
    }
    EXPECT_GT(statements, 20);
    EXPECT_TRUE(log.contains("[ INFO] ")) << log.toStdString();
    EXPECT_TRUE(log.contains("] ====================|| *START KSU* ||====================\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("] Built with Qt %1 running on ").arg(QT_VERSION_STR)));
    EXPECT_TRUE(log.contains("] Cryptoky Version =  \"2.40\""));
    EXPECT_TRUE(log.contains("] Library Description = "));
    EXPECT_TRUE(log.contains("] Library Version = "));
    EXPECT_TRUE(log.contains("] Manufacturer ID = "));
    // The only error allowed is the card check's: the test machine runs no smart-card service.
    for (const QString& line : log.split('\n')) {
        if (line.contains("[ERROR]")) {
            EXPECT_TRUE(line.endsWith("] Failed attempt to communicate with the card. "))
                << line.toStdString();
        }
    }
}

TEST_F(KeysteadProgramTest, StartFailuresEndWithTheirExitCodes)
{
    struct Case
    {
        const char* name;
        std::function<void(const TestInstallation&)> prepare;
        int exitCode;
    };
    const Case cases[] = {
        {"no configuration",
         [](const TestInstallation& i) { QFile::remove(i.installationFolder() + "/configuration.ini"); },
         ExitStartupFailure},
        {"configuration empty", [](const TestInstallation& i) { i.writeConfigurationText(QByteArray()); },
         ExitStartupFailure},
        {"Java Card library without its entry point",
         [](const TestInstallation& i) { i.setComponent("libbrondeljc1.so", KEYSTEAD_JC_NO_ENTRY); },
         ExitComponentFailure},
        // Files that would hold the start for good, or crash it: each ends in the box at once.
        {"configuration.ini is a FIFO", [](const TestInstallation& i) { makeFifo(i, "configuration.ini"); },
         ExitStartupFailure},
        {"configuration.ini is a link to /dev/zero",
         [](const TestInstallation& i) {
             QFile::remove(i.installationFolder() + "/configuration.ini");
             QFile::link("/dev/zero", i.installationFolder() + "/configuration.ini");
         },
         ExitStartupFailure},
        {"oids.ini is a FIFO", [](const TestInstallation& i) { makeFifo(i, "oids.ini"); },
         ExitStartupFailure},
        {"vendor/properties.ini is a FIFO",
         [](const TestInstallation& i) { makeFifo(i, "vendor/properties.ini"); }, ExitStartupFailure},
        {"configuration without its [section] lines",
         [](const TestInstallation& i) {
             i.writeConfigurationText("LogFile=date\nLogType=file\nTokenMenu=on\n");
         },
         ExitStartupFailure},
        {"machine hive with a key 20,000 levels deep",
         [](const TestInstallation& i) {
             QFile hive(QFileInfo(i.installationFolder()).absolutePath() +
                        "/registry/HKEY_LOCAL_MACHINE.reg");
             ASSERT_TRUE(hive.open(QIODevice::Append));
             hive.write("\n[HKEY_LOCAL_MACHINE" + QByteArray(20000 * 2, 'k').replace("kk", "\\k") + "]\n");
         },
         ExitStartupFailure},
        {"the user's own log of the day above the limit",
         [](const TestInstallation& i) {
             i.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
             QFile log(i.publicFolder() + "/" + QDate::currentDate().toString("ddMMyyyy") + ".txt");
             log.open(QIODevice::WriteOnly);
             log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             log.resize(100000000); // sparse: no real disk space is used
         },
         ExitStartupFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation;
        c.prepare(installation);
        const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Critical Error"));
        EXPECT_EQ(run.closerExitCode, 0);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    }
}

// keystead starts, shows its window and ends as usual with another allocator preloaded after its own
// free() and realloc(): glibc's checking allocator, and jemalloc where it is installed. The program's
// functions hand each block to that allocator, and overwrite it first: the log has no word of blocks
// left as they were (a build without the functions says so once).
TEST_F(KeysteadProgramTest, StartsAndEndsWithAnotherAllocatorPreloaded)
{
#if defined(KEYSTEAD_PROGRAM_SANITIZED)
    GTEST_SKIP() << "a sanitizer's runtime must come first in the process: no allocator can be preloaded";
#endif
    const struct
    {
        const char* name;
        const char* library;
        const char* variable;
        const char* value;
    } rows[] = {
        {"glibc's checking allocator", "libc_malloc_debug.so.0", "MALLOC_CHECK_", "3"},
        {"jemalloc", "libjemalloc.so.2", nullptr, nullptr},
    };
    const QString folder = libraryFolder();
    ASSERT_FALSE(folder.isEmpty());
    int ran = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString library = folder + "/" + QLatin1String(row.library);
        if (!QFileInfo::exists(library)) {
            continue;
        }
        ++ran;
        TestInstallation installation;
        installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
        RunOptions options;
        options.environment.insert(QStringLiteral("LD_PRELOAD"), library);
        if (row.variable != nullptr) {
            options.environment.insert(QLatin1String(row.variable), QLatin1String(row.value));
        }
        const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
        EXPECT_EQ(run.closerExitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.closerOutput, "800x600");
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QString log = logOfTheDay(installation);
        EXPECT_TRUE(log.contains("] ====================|| *START KSU* ||====================\n")) << log.toStdString();
#if defined(KEYSTEAD_PROGRAM_CLEARS_FREED_BLOCKS)
        EXPECT_FALSE(log.contains("Freed blocks are not cleared")) << log.toStdString();
#else
        EXPECT_TRUE(log.contains("Freed blocks are not cleared")) << log.toStdString();
#endif
    }
    if (ran < 2) {
        GTEST_SKIP() << "only " << ran << " of the allocators is installed (apt-get install libjemalloc2)";
    }
}

// Another user's file at the log's name in the public folder, however large, is left as it is and
// does not stop the start: the log goes to the user's own file beside it, and the debug output says
// so at once. (Making a file of another user takes root, as the suite has in CI.)
TEST_F(KeysteadProgramTest, AnotherUsersLogOfTheDayIsLeftAndTheStartGoesOn)
{
    constexpr uid_t another = 65534;
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
    const QString day = QDate::currentDate().toString("ddMMyyyy");
    const QString dayLog = m_installation.publicFolder() + "/" + day + ".txt";
    {
        QFile planted(dayLog);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        ASSERT_TRUE(planted.resize(100000000)); // sparse: no real disk space is used
    }
    if (::geteuid() == another || ::chown(QFile::encodeName(dayLog).constData(), another, another) != 0) {
        GTEST_SKIP() << "a file cannot be given to another user here: run the suite as root, as CI does";
    }
    const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"));
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QString own =
        m_installation.publicFolder() + QStringLiteral("/%1-user%2.txt").arg(day).arg(::geteuid());
    const QString notice = QStringLiteral("The log file %1 is not the user's own (owned by user %2): it is "
                                          "left as it is, and the log is written to %3.")
                               .arg(dayLog, QString::number(another), own);
    EXPECT_TRUE(run.errors.contains(notice)) << run.errors.toStdString();
    EXPECT_EQ(QFileInfo(dayLog).size(), 100000000);
    EXPECT_EQ(QFileInfo(dayLog).ownerId(), another);
    const QString log = QString::fromLatin1(TempDir::readFile(own));
    EXPECT_TRUE(log.contains("] " + notice + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("] ====================|| *START KSU* ||====================\n"));
}

// Asked to end by a signal (a session log-out or `kill`, Ctrl+C on its terminal, the terminal
// closed), keystead ends as when its window is closed: status 0, the token layer's threads ended
// and the token module finalised. A signal while a start-up failure's box is up ends the box, and
// the program with the failure's status.
TEST_F(KeysteadProgramTest, EndsInOrderOnASignalToEnd)
{
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
    for (const int endSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(endSignal));
        const QString callLog = m_installation.scratchFolder() + QStringLiteral("/calls-%1.txt").arg(endSignal);
        const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), endSignal, callLog);
        EXPECT_EQ(run.closerExitCode, 0);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("QThread")) << run.errors.toStdString();
        const QByteArray calls = TempDir::readFile(callLog);
        EXPECT_TRUE(calls.startsWith("C_Initialize")) << calls.toStdString();
        EXPECT_TRUE(calls.endsWith("\nC_Finalize\n")) << calls.toStdString();
    }

    TestInstallation installation;
    QFile::remove(installation.installationFolder() + "/configuration.ini");
    const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Critical Error"), SIGTERM);
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, ExitStartupFailure) << run.errors.toStdString();
}

namespace {

// The names a traced run (strace's output) opened relative to the working folder.
QStringList openedInTheWorkingFolder(const QByteArray& trace)
{
    static const QRegularExpression opening(
        QStringLiteral(R"re(\b(?:(?:open|creat)\("|openat2?\(AT_FDCWD,\s*")([^"]*)")re"));
    QStringList names;
    for (const QByteArray& line : trace.split('\n')) {
        const QRegularExpressionMatch match = opening.match(QString::fromUtf8(line));
        if (match.hasMatch() && !match.captured(1).startsWith('/')) {
            names << match.captured(1);
        }
    }
    return names;
}

} // namespace

// Pictures whose header is not what they decode to, as the window icon, the top background and the
// vendor's logo on a real X server: an icon that decoded to 20,000 x 20,000 ended the program when
// it went to the X server. The window comes up, each picture has its line, and the start costs under
// 300 MB and under 2 s of CPU (six starts with small pictures, whichever is more).
TEST_F(KeysteadProgramTest, APictureWhoseHeaderIsNotWhatItDecodesToLeavesTheWindowUp)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    const QString vendor = m_installation.installationFolder() + "/vendor";
    TestInstallation::writeShippedTheme(theme);
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\nThemeType=external\nTheme=blue\n"
                                                     "[Actions]\nAboutVendorAction=on\n"));
    const QString outside = m_installation.scratchFolder() + "/outside.png";
    QDir().mkpath(m_installation.scratchFolder());
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    write(outside, KeysteadTest::pngOfOneColour({20000, 20000}));
    const QStringList places{theme + "/common/TarnwickKSU.png", theme + "/ltr/backgrounds/background_top.png",
                             vendor + "/logo.png"};
    const auto startWith = [&](const QByteArray& bytes) {
        for (const QString& place : places) {
            write(place, bytes);
        }
        RunOptions options;
        options.endSignal = SIGTERM;
        return runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
    };
    const QByteArray small = KeysteadTest::pngOfOneColour({64, 64});
    qint64 worst = 0;
    for (const KeysteadTest::HostilePicture& picture : KeysteadTest::hostilePictures(outside)) {
        SCOPED_TRACE(picture.name);
        // What a start costs on this machine at this moment: idle about 0.3 s of CPU, beside a loaded
        // parallel suite up to four times that, for every start alike. A picture decoded or inflated
        // after all costs seconds more than that.
        const ProgramRun plain = startWith(small);
        EXPECT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
        ASSERT_GT(plain.cpuSeconds, 0);
        const int logBefore = logOfTheDay(m_installation).size();
        const ProgramRun run = startWith(picture.bytes);
        expectAnEndWithinItsCost(run, std::max(2.0, 6 * plain.cpuSeconds),
                                 "a start with small pictures: " + std::to_string(plain.cpuSeconds) + " s");
        worst = std::max(worst, run.peakMiB);
        const QString log = logOfTheDay(m_installation).mid(logBefore);
        for (const QString& place : places) {
            const QString line = "] The picture " + place + " is left out: " + picture.reason + ". \n";
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
        }
    }
    skipTheCostUnderASanitizer(worst);
}

// The CPU this thread takes to decode `bytes` as the program decodes a picture of the theme: the least
// of two decodes, which other processes' work can only make larger.
static double cpuOfADecode(const QByteArray& bytes)
{
    const auto threadCpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    double least = -1;
    for (int round = 0; round < 2; ++round) {
        const double before = threadCpu();
        const ThemePicture::Taken taken = ThemePicture::take(bytes, QStringLiteral("a picture at the bound"),
                                                             ThemePicture::Use::Picture);
        const double spent = threadCpu() - before;
        EXPECT_FALSE(taken.image.isNull());
        least = least < 0 ? spent : std::min(least, spent);
    }
    return least;
}

// With every picture of the theme at its bound (a background or a logo at 25 MP, every other picture
// at the window icon's bound; or every one at 25 MP), each a 16-bit interlaced PNG, the window comes
// up within 300 MB and the CPU of a plain start, two decodes of one picture at 25 MP timed in this
// process beside it, and a quarter of a second: the theme's pictures share one budget of a
// picture's bound, which one such decode spends, and what is past it is left out. Each picture
// decoded, the theme costs four to six such decodes more than a plain start, in every start. (Here,
// where a decode takes 0.9 s and a plain start 0.3 s, that allows 2.4 s; a machine half as fast is
// allowed what it needs.) A loaded virtual machine counts a core taken away as the process's time
// now and then: a start over the bound is made again, up to three in all, and the least is held to it.
TEST_F(KeysteadProgramTest, WithEveryPictureOfTheThemeAtItsBoundTheWindowComesUpWithinItsCost)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    m_installation.writeConfiguration(
        QStringLiteral("[Product]\nLogFile=date\nThemeType=external\nTheme=blue\n"));
    RunOptions options;
    options.endSignal = SIGTERM;
    TestInstallation::writeShippedTheme(theme);
    const ProgramRun plain = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
    EXPECT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
    ASSERT_GT(plain.cpuSeconds, 0);
    const double decode = cpuOfADecode(KeysteadTest::pngOfZeros({5000, 5000}, 16, 6, true));
    const double allowed = plain.cpuSeconds + 2 * decode + 0.25;
    qint64 worst = 0;
    for (const bool atAPicturesBound : {false, true}) {
        SCOPED_TRACE(atAPicturesBound ? "every picture at 25 MP" : "every picture at its use's bound");
        TestInstallation::writeThemeAtItsBounds(theme, atAPicturesBound);
        ProgramRun least = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
        for (int again = 0; again < 2 && least.cpuSeconds >= allowed; ++again) {
            const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
            if (run.cpuSeconds >= 0 && run.cpuSeconds < least.cpuSeconds) {
                least = run;
            }
        }
        expectAnEndWithinItsCost(least, allowed,
                                 "a plain start: " + std::to_string(plain.cpuSeconds) +
                                     " s, a decode at the bound: " + std::to_string(decode) + " s");
        worst = std::max(worst, least.peakMiB);
    }
    skipTheCostUnderASanitizer(worst);
}

// A start opens nothing relative to its working folder, whatever it does itself or the libraries do
// for it (fonts, pictures, pages): traced with strace, with the vendor's branding on.
TEST_F(KeysteadProgramTest, AStartOpensNothingInItsWorkingFolder)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        GTEST_SKIP() << "strace is not installed: what a start opens cannot be traced";
    }
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n[Actions]\nAboutVendorAction=on\n"));
    TempDir working;
    const QString trace = m_installation.scratchFolder() + "/opened.txt";
    QDir().mkpath(m_installation.scratchFolder());
    RunOptions options;
    options.workingFolder = working.path();
    options.wrapper = QStringList{strace, "-f", "-qq", "-s", "4096", "-e", "trace=open,openat,openat2,creat", "-o", trace};
    // LeakSanitizer cannot look at a traced process and ends it with status 1 at its exit; what the
    // start opens does not depend on it.
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        options.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
    const QByteArray opened = TempDir::readFile(trace);
    if (!opened.contains("openat(")) {
        GTEST_SKIP() << "strace could not trace the program here: " << run.errors.toStdString();
    }
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(opened.contains(QFile::encodeName(m_installation.installationFolder() + "/configuration.ini")));
    EXPECT_EQ(openedInTheWorkingFolder(opened), QStringList());
}

// FIFOs in the working folder under the names a start used to open there (fontconfig's
// ":/non-existent", asked for by Qt for the program's fonts) hold nothing: the window comes up.
TEST_F(KeysteadProgramTest, FifosInTheWorkingFolderHoldNoStart)
{
    m_installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n[Actions]\nAboutVendorAction=on\n"));
    TempDir working;
    for (const char* name : {":/non-existent"}) {
        const QString path = working.path() + "/" + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    RunOptions options;
    options.workingFolder = working.path();
    const ProgramRun run = runKeystead(m_display.display(), QStringLiteral("Tarnwick Desk"), options);
    EXPECT_EQ(run.closerExitCode, 0);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

namespace {

// keystead on the offscreen platform, its start caught in the token module's C_GetInfo (the call
// that logs the module's information, after the configuration and the log, before the token
// threads and the window), as a card that does not answer would keep it; driven through the
// stand-in's control FIFO.
class HeldStart
{
public:
    explicit HeldStart(const TestInstallation& installation)
        : m_fifo(installation.scratchFolder() + QStringLiteral("/control")),
          m_callLog(installation.scratchFolder() + QStringLiteral("/calls.txt"))
    {
        QProcessEnvironment environment = installation.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SIMP11_HOLD"), QStringLiteral("C_GetInfo"));
        environment.insert(QStringLiteral("SIMP11_CONTROL"), m_fifo);
        environment.insert(QStringLiteral("SIMP11_CALL_LOG"), m_callLog);
        m_process.setProcessEnvironment(environment);
        m_process.start(Program, {});
    }
    ~HeldStart()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Sends a command to the module and returns its answer, "" when there is none.
    QByteArray command(const QByteArray& line)
    {
        const int before = TempDir::readFile(m_fifo + ".reply").size();
        const int fd = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return QByteArray();
        }
        const QByteArray text = line + '\n';
        const bool sent = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
        ::close(fd);
        for (int i = 0; sent && i < 2000; ++i) {
            const QByteArray answer = TempDir::readFile(m_fifo + ".reply").mid(before);
            if (answer.endsWith("ok\n") || answer.contains("error")) {
                return answer;
            }
            QThread::msleep(5);
        }
        return QByteArray();
    }

    // Waits until the start waits in C_GetInfo.
    bool waitUntilHeld()
    {
        for (int i = 0; i < 600 && m_process.state() != QProcess::NotRunning; ++i) {
            if (command("held C_GetInfo") == "1\nok\n") {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Until none of these signals is pending for the process or any of its threads: each has been
    // taken by a handler (or dropped, being ignored). False when one still is after 20 s.
    bool waitUntilSignalsTaken(const std::vector<int>& numbers)
    {
        quint64 sent = 0;
        for (const int number : numbers) {
            sent |= quint64(1) << (number - 1);
        }
        const QString process = QStringLiteral("/proc/%1").arg(m_process.processId());
        for (int i = 0; i < 4000 && m_process.state() != QProcess::NotRunning; ++i) {
            quint64 pending = pendingOf(process + QStringLiteral("/status"), "ShdPnd:");
            for (const QString& task : QDir(process + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                pending |= pendingOf(process + QStringLiteral("/task/") + task + QStringLiteral("/status"), "SigPnd:");
            }
            if ((pending & sent) == 0) {
                return true;
            }
            QThread::msleep(5);
        }
        return false;
    }
    bool release() { return command("release C_GetInfo") == "ok\n"; }
    bool waitForEnd(int milliseconds) { return m_process.waitForFinished(milliseconds); }
    QProcess& process() { return m_process; }
    QByteArray calls() const { return TempDir::readFile(m_callLog); }

private:
    // The signal mask of that name in a status file of /proc.
    static quint64 pendingOf(const QString& statusFile, const QByteArray& mask)
    {
        for (const QByteArray& line : TempDir::readFile(statusFile).split('\n')) {
            if (line.startsWith(mask)) {
                return line.mid(mask.size()).trimmed().toULongLong(nullptr, 16);
            }
        }
        return 0;
    }

    QString m_fifo;
    QString m_callLog;
    QProcess m_process;
};

// The lines of the one log of the day in the public folder.
QStringList dayLogLines(const TestInstallation& installation)
{
    const QStringList logs = QDir(installation.publicFolder()).entryList({"*.txt"}, QDir::Files);
    if (logs.size() != 1) {
        return {};
    }
    return QString::fromLatin1(TempDir::readFile(installation.publicFolder() + "/" + logs.first()))
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

// A signal to end that comes while the start cannot yet listen to it (no event loop runs before the
// window's) ends the start once its step is done: status 0, the module finalised, no token thread
// started, no window, the log whole. A signal the process was started with ignored (nohup) stays
// ignored, and the signal after it is the one that ends the start.
TEST(KeysteadStartTest, ASignalDuringTheStartEndsItInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> sent;
        bool hangUpIgnored;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}, false},
        {"SIGINT", {SIGINT}, false},
        {"SIGHUP", {SIGHUP}, false},
        {"SIGHUP ignored, then SIGTERM", {SIGHUP, SIGTERM}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation;
        ASSERT_TRUE(installation.ok());
        installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
        // The child keeps the ignored disposition across exec, as under nohup.
        const auto previousHangUp = ::signal(SIGHUP, c.hangUpIgnored ? SIG_IGN : SIG_DFL);
        HeldStart start(installation);
        ::signal(SIGHUP, previousHangUp);
        ASSERT_TRUE(start.waitUntilHeld()) << start.process().readAllStandardError().toStdString();
        for (const int number : c.sent) {
            start.signal(number);
        }
        // Once the handler has taken the signal, the start is still in its step.
        ASSERT_TRUE(start.waitUntilSignalsTaken(c.sent));
        EXPECT_EQ(start.command("held C_GetInfo"), "1\nok\n");
        EXPECT_NE(start.process().state(), QProcess::NotRunning);
        ASSERT_TRUE(start.release());
        ASSERT_TRUE(start.waitForEnd(60000));
        EXPECT_EQ(start.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start.process().exitCode(), 0) << start.process().readAllStandardError().toStdString();

        const QByteArray calls = start.calls();
        EXPECT_TRUE(calls.startsWith("C_Initialize")) << calls.toStdString();
        EXPECT_TRUE(calls.contains("\nC_GetInfo\n")) << calls.toStdString();
        EXPECT_TRUE(calls.endsWith("\nC_GetInfo\nC_Finalize\n")) << calls.toStdString();
        EXPECT_FALSE(calls.contains("C_WaitForSlotEvent")) << calls.toStdString();

        const QStringList log = dayLogLines(installation);
        ASSERT_FALSE(log.isEmpty());
        const QString text = log.join('\n');
        EXPECT_TRUE(log.last().endsWith("] The start ends on the signal to end. ")) << text.toStdString();
        // The signal that ended the start is the first one handled.
        const int ending = c.hangUpIgnored ? c.sent.back() : c.sent.front();
        EXPECT_EQ(text.count(QStringLiteral("] Signal %1 received: the program ends. ").arg(ending)), 1)
            << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("] Signal ")), 1) << text.toStdString();
    }
}

// A signal to end while the start decodes the theme's pictures, every one of them a 16-bit interlaced
// PNG of 25 MP, ends the start within 2 s, in order and with status 0: the decoding looks at the
// signal itself, as no event loop runs yet.
TEST(KeysteadStartTest, ASignalToEndWhileTheThemesPicturesAreDecodedEndsTheStartWithinTwoSeconds)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.ok());
    const QString theme = installation.installationFolder() + "/blue";
    TestInstallation::writeThemeAtItsBounds(theme, true);
    installation.writeConfiguration(
        QStringLiteral("[Product]\nLogFile=date\nThemeType=external\nTheme=blue\n"));
    QProcessEnvironment environment = installation.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess keystead;
    keystead.setProcessEnvironment(environment);
    keystead.start(Program, {});
    ASSERT_TRUE(keystead.waitForStarted(10000));
    // The log says the start has begun just before the theme's pictures are asked for.
    for (int i = 0; i < 6000 && !logOfTheDay(installation).contains("*START KSU*"); ++i) {
        ASSERT_EQ(keystead.state(), QProcess::Running) << keystead.readAllStandardError().toStdString();
        QThread::msleep(5);
    }
    ASSERT_TRUE(logOfTheDay(installation).contains("*START KSU*"));
    QThread::msleep(300);
    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(keystead.processId()), SIGTERM);
    ASSERT_TRUE(keystead.waitForFinished(120000));
    EXPECT_LT(ending.elapsed(), 2000);
    EXPECT_EQ(keystead.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(keystead.exitCode(), 0) << keystead.readAllStandardError().toStdString();
    const QStringList log = dayLogLines(installation);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith("] The start ends on the signal to end. "))
        << log.join('\n').toStdString();
}

// Ending in order may wait on a card that no longer answers: a second signal to end, of another
// kind than the first, ends the program at once, as the same kind again does.
TEST(KeysteadStartTest, ASecondSignalOfAnotherKindEndsTheProgramAtOnce)
{
    TestInstallation installation;
    ASSERT_TRUE(installation.ok());
    installation.writeConfiguration(QStringLiteral("[Product]\nLogFile=date\n"));
    HeldStart start(installation);
    ASSERT_TRUE(start.waitUntilHeld()) << start.process().readAllStandardError().toStdString();
    start.signal(SIGHUP);
    start.signal(SIGTERM);
    // Well before the stand-in lets a held call go by itself (a minute).
    ASSERT_TRUE(start.waitForEnd(20000));
    // Killed by whichever of the two the handler did not take first (sent at once, they may reach
    // two threads together).
    EXPECT_EQ(start.process().exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(start.process().exitCode() == SIGTERM || start.process().exitCode() == SIGHUP)
        << start.process().exitCode();
}
