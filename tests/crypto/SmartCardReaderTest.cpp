/*
 * Tests QOSManager::getSmartCardInfo, which fills an ATR for a named reader and returns a status.
 * Each test does its PC/SC work in a forked child through runInChild and gets back only an exit
 * code. The child writes what it saw to a report or log file, and the parent asserts on that text.
 * The first test points the client at a socket with no daemon behind it. The second starts pcscd,
 * a virtual reader and a virtual card in a private mount namespace, compares the ATR with
 * opensc-tool's, and checks the refusal cases.
 */
#include "crypto/QOSManager.h"

#include "foundation/Logger.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using KeysteadTest::TempDir;

// The PC/SC client library settles on its daemon's socket at its first call, so every test here
// talks to PC/SC from a child process of its own and reports back through a file.
namespace {

// A child exits with this to ask the parent to skip; the parent takes the reason from the report
// file.
constexpr int SkipExit = 77;

// Returns the body's result, seen through WEXITSTATUS, so only its low 8 bits. Returns -1 when
// fork or waitpid fails or the child dies by a signal. The child ends with _exit, so it runs no
// atexit handlers or static destructors of the copied test process.
int runInChild(const std::function<int()>& body)
{
    // Flushing stdio before fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // A crash of the child gives -1, so it is never read as a pass (0) or a skip (77).
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(text.toUtf8() + "\n");
    }
}

QString readText(const QString& path)
{
    return QString::fromUtf8(TempDir::readFile(path));
}

// Falls back to /usr/sbin and /sbin, which an ordinary user's PATH may lack. Returns an empty
// string when the program is found in neither.
QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"});
    }
    return path;
}

// Sends the whole text in one write call and fails on a short write.
bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Gives the calling process mounts of its own. Root may do so at once; an ordinary user does so in
// a user namespace of its own, where it is root over nothing but its own files.
bool privateMounts()
{
    // The ids are read before unshare, because they are needed to build the maps written
    // afterwards.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        return ::unshare(CLONE_NEWNS) == 0;
    }
    // setgroups must be set to "deny" before an unprivileged process may write gid_map. Each map
    // makes the caller root inside the namespace: for uid 1000 the line is "0 1000 1".
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A TCP port on the loopback interface that was free a moment ago.
int freePort()
{
    // Binding to port 0 lets the kernel choose a port, and getsockname reads it back. The result
    // is 0 if either call fails, which the test asserts against.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Returns the child's pid to the parent. In the child it sets env, appends stdout and stderr to
// logPath and execs command. execv does not search PATH, so command[0] must be a full path, as
// findProgram gives. A failed exec exits 127.
pid_t spawn(const QStringList& command, const QString& logPath,
            const QList<QPair<QByteArray, QByteArray>>& env)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    for (const auto& variable : env) {
        ::setenv(variable.first.constData(), variable.second.constData(), 1);
    }
    const QByteArray log = QFile::encodeName(logPath);
    std::freopen(log.constData(), "a", stdout);
    std::freopen(log.constData(), "a", stderr);
    std::vector<QByteArray> arguments;
    for (const QString& argument : command) {
        arguments.push_back(argument.toLocal8Bit());
    }
    // The pointers point into the arguments byte arrays, which must outlive execv. The trailing
    // null ends the list as execv requires.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t pid)
{
    // The pid check matters because kill with -1 would signal every process the caller may signal.
    // waitpid reaps the child so none is left behind.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// Takes the first line holding a colon and no space, drops the colons and decodes the hex. For
// example "3b:95" gives the two bytes 0x3b 0x95. Returns an empty array when no line fits.
QByteArray atrFromOpenscTool(const QString& output)
{
    // "3b:95:13:81:01:80:73:ff:01:00:0b" on a line of its own.
    for (const QString& line : output.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.size() >= 2 && trimmed.contains(':') && !trimmed.contains(' ')) {
            return QByteArray::fromHex(trimmed.toLatin1().replace(':', ""));
        }
    }
    return {};
}

} // namespace

TEST(SmartCardReaderTest, WithoutTheSmartCardServiceTheAnswerIs1)
{
    TempDir dir;
    const QString log = dir.filePath("log.txt");
    // The no-service directory is never created, so no daemon can be listening there.
    const QString socket = dir.filePath("no-service/pcscd.comm");
    const int result = runInChild([&] {
        ::setenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(socket).constData(), 1);
        initLogger(ModeExtensive, LogToFile, LogTrace, log);
        QByteArray atr("kept");
        const int status = QOSManager::getSmartCardInfo("Virtual PCD 00 00", atr);
        closeLogger();
        // The child passes only if the call reports 1 and leaves the caller's ATR untouched.
        return status == 1 && atr == "kept" ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    const QString text = readText(log);
    EXPECT_TRUE(text.contains(
        QRegularExpression(R"(\[ERROR\] \[ [^\]]+ \] Failed attempt to communicate with the card\.)")))
        << qPrintable(text);
}

// pcscd always listens on /run/pcscd, so it runs in a private mount namespace with its own /run;
// the virtual reader (vpcd) waits on a loopback port for the virtual card (vicc).
TEST(SmartCardReaderTest, AtrOfAVirtualCardMatchesOpenscTool)
{
    const QString pcscd = findProgram("pcscd");
    const QString vicc = findProgram("vicc");
    const QString openscTool = findProgram("opensc-tool");
    const QString driver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    // Skips when any of the three programs or the vpcd driver library is missing.
    if (pcscd.isEmpty() || vicc.isEmpty() || openscTool.isEmpty() || !QFile::exists(driver)) {
        GTEST_SKIP() << "pcscd, vsmartcard-vpcd, vsmartcard-vpicc or opensc-tool is not installed";
    }
    TempDir dir;
    const QString report = dir.filePath("report.txt");
    // The port is chosen before fork, so the child's reader file and vicc both use this same
    // value.
    const int port = freePort();
    ASSERT_GT(port, 0);

    // Debian installs vicc's library outside Python's path, and vicc imports the Crypto package
    // under the name the older library had.
    QDir().mkpath(dir.filePath("python"));
    QFile::link("/usr/lib/python3/dist-packages/Cryptodome", dir.filePath("python/Crypto"));
    // A colon-separated search path: vicc's library directory first, then the directory holding
    // the Crypto link.
    const QByteArray pythonPath =
        "/usr/lib/python3/site-packages/virtualsmartcard:" + QFile::encodeName(dir.filePath("python"));

    const int result = runInChild([&]() -> int {
        // Making / recursively private keeps the bind mount below from propagating out of the new
        // namespace.
        if (!privateMounts() || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            writeText(report, QStringLiteral("skip: no private mount namespace for pcscd (%1)")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return SkipExit;
        }
        QDir().mkpath(dir.filePath("run"));
        // Binding the temporary directory over /run puts pcscd's socket inside the test directory.
        if (::mount(QFile::encodeName(dir.filePath("run")).constData(), "/run", nullptr, MS_BIND, nullptr) !=
            0) {
            writeText(report, "skip: cannot give pcscd a private /run");
            return SkipExit;
        }
        ::unsetenv("PCSCLITE_CSOCK_NAME");
        QDir().mkpath(dir.filePath("readers"));
        // The reader file names the driver library and carries the port in DEVICENAME and
        // CHANNELID. vicc is later told to connect to that same port.
        writeText(dir.filePath("readers/vpcd"),
                  QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:%1\n"
                                 "LIBPATH %2\nCHANNELID %1\n")
                      .arg(port)
                      .arg(driver));
        const pid_t daemon =
            spawn({pcscd, "-f", "-c", dir.filePath("readers")}, dir.filePath("pcscd.log"), {});
        // Waits at most 100 × 50 ms = 5 s for the socket, then goes on whether or not it appeared.
        for (int i = 0; i < 100 && !QFile::exists("/run/pcscd/pcscd.comm"); ++i) {
            QThread::msleep(50);
        }
        const pid_t card = spawn({vicc, "-t", "iso7816", "-H", "127.0.0.1", "-P", QString::number(port)},
                                 dir.filePath("vicc.log"), {{"PYTHONPATH", pythonPath}});

        initLogger(ModeExtensive, LogToFile, LogTrace, dir.filePath("log.txt"));
        QByteArray atr;
        int status = 1;
        // Polls for up to 150 × 100 ms = 15 s until the card reaches the reader. atr holds the
        // result of the last call.
        for (int i = 0; i < 150 && status != 0; ++i) {
            status = QOSManager::getSmartCardInfo("Virtual PCD 00 00", atr);
            if (status != 0) {
                QThread::msleep(100);
            }
        }
        QByteArray empty("kept");
        // Slot 01 holds no card, so the call should return 1 and keep "kept".
        const int emptyReader = QOSManager::getSmartCardInfo("Virtual PCD 00 01", empty);
        QByteArray refused("kept");
        // 17 characters plus 183 spaces makes a 200-character name, one over the 199 the assertion
        // allows.
        const int tooLong = QOSManager::getSmartCardInfo("Virtual PCD 00 00" + QString(183, ' '), refused);
        const int withNul =
            QOSManager::getSmartCardInfo(QString("Virtual PCD 00 00") + QChar(0) + "x", refused);
        // The logger is closed before opensc-tool runs, so only this process's lines are in
        // log.txt.
        closeLogger();

        const pid_t tool =
            spawn({openscTool, "-a", "-r", "Virtual PCD 00 00"}, dir.filePath("opensc-tool.log"), {});
        ::waitpid(tool, nullptr, 0);
        const QByteArray expected = atrFromOpenscTool(readText(dir.filePath("opensc-tool.log")));
        stop(card);
        stop(daemon);

        // Skips only when neither getSmartCardInfo nor opensc-tool saw a card. The last 400
        // characters of each daemon log go into the reason.
        if (status != 0 && expected.isEmpty()) {
            writeText(report, "skip: the virtual card never reached the reader; pcscd: " +
                                  readText(dir.filePath("pcscd.log")).right(400) +
                                  " vicc: " + readText(dir.filePath("vicc.log")).right(400));
            return SkipExit;
        }
        // The tokens by index are: 0 "status", 1 status, 2 "atr", 3 atr hex, 4 "expected", 5
        // expected hex, 6 "empty", 7 and 8 the empty-slot call, 9 "long", 10 tooLong, 11 "nul", 12
        // withNul, 13 "refused", 14 refused. That makes 15 in all.
        writeText(report, QStringLiteral("status %1 atr %2 expected %3 empty %4 %5 long %6 nul %7 refused %8")
                              .arg(status)
                              .arg(QString::fromLatin1(atr.toHex()), QString::fromLatin1(expected.toHex()))
                              .arg(emptyReader)
                              .arg(QString::fromLatin1(empty))
                              .arg(tooLong)
                              .arg(withNul)
                              .arg(QString::fromLatin1(refused)));
        return 0;
    });
    const QString text = readText(report).trimmed();
    if (result == SkipExit) {
        GTEST_SKIP() << qPrintable(text);
    }
    ASSERT_EQ(result, 0) << qPrintable(text);
    const QStringList fields = text.split(' ');
    // QString::split keeps empty parts, so an empty hex value still counts toward the 15.
    ASSERT_EQ(fields.size(), 15) << qPrintable(text);
    EXPECT_EQ(fields[1], "0") << qPrintable(text);
    EXPECT_FALSE(fields[3].isEmpty());
    EXPECT_EQ(fields[3], fields[5]) << "getSmartCardInfo and opensc-tool disagree";
    EXPECT_EQ(fields[7], "1") << "a reader without a card";
    EXPECT_EQ(fields[8], "kept") << "the ATR stays as it was";
    EXPECT_EQ(fields[10], "1") << "a name longer than 199 characters is refused";
    EXPECT_EQ(fields[12], "1") << "a name with a NUL is refused";
    EXPECT_EQ(fields[14], "kept");
    const QString log = readText(dir.filePath("log.txt"));
    // The logger writes the ATR as "ATR = " followed by the quoted hex, with two spaces. This
    // checks that the logged value matches the returned one.
    EXPECT_TRUE(log.contains("ATR =  \"" + fields[3] + "\"")) << qPrintable(log);
}
