#include "foundation/Logger.h"

#include <QDebug>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LinkFollowing.h"
#include "common/TemporaryFile.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"

namespace {

// All of these are constant-initialised, so trace scopes opened during static initialisation
// (before main) see a logger that is simply off.
std::atomic<int> g_mode{ModeBasic};
std::atomic<int> g_type{LogOff};
std::atomic<int> g_level{LogInfo};
std::mutex g_logMutex;
std::unique_ptr<QFile> g_logFile;
// The path of the file the log is written to (a file opened by its descriptor has no name).
QString g_logPath;
// Whether the file was told that it keeps only warnings from now on, or nothing more; both under
// the mutex.
bool g_quietToldInFile = false;
bool g_fullToldInFile = false;

void writeToDebugger(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fflush(stderr);
}

// Writes the line unless the file is (nearly) full; called with the mutex held.
void writeBoundedToFile(int level, const QString& line);

// Whether the file is the user's own log, which nobody else could have put there or can change: a
// regular file of the user's that is not open to anyone's writes in a folder where anyone may
// write. A log the user's group may write (a umask of 002), one with a second name the user made,
// or one on a share that shows every file with mode 0777 in the user's own folder is the user's
// own; so is a file that the user's own links lead to. The empty text when it is; else what it is
// instead.
QString notOwnLog(const struct stat& info, const struct stat& folder)
{
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("no regular file");
    }
    if (info.st_uid != ::geteuid()) {
        return QStringLiteral("owned by user %1").arg(info.st_uid);
    }
    if ((info.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_IWOTH) != 0) {
        return QStringLiteral("writable by anyone in a folder anyone may write");
    }
    return QString();
}

// The attributes of the folder that holds `file`; none (no one's writes) when it cannot be looked
// at, in which case the file cannot be opened either.
struct stat folderInfo(const std::string& file)
{
    struct stat info{};
    if (::stat(folderOf(file).c_str(), &info) != 0) {
        info = {};
    }
    return info;
}

struct OpenedLog
{
    // -1 when nothing was opened.
    int fd = -1;
    qint64 size = 0;
    // Set when the path names something that is not the user's own log: it is left as it is.
    QString notOwn;
};

// Opens the user's own log for appending, or makes it, for the user alone whatever the umask. The
// log may lie in a folder that other users share: nothing they plant at its name is opened for
// writing, so only the user's own links are followed, a pipe cannot block the start, and another
// user's file is never written.
OpenedLog openOwnLog(const QByteArray& name)
{
    OpenedLog opened;
    std::string file;
    const int notFollowed = followOwnLinks(name.toStdString(), file, LinkOwners::UsersOwn);
    if (notFollowed != 0) {
        opened.notOwn = notFollowed == EACCES ? QStringLiteral("a link of another user")
                                              : QStringLiteral("a link that cannot be followed");
        return opened;
    }
    // Whatever the links led to was no link; one put there since is not followed.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
    } else if (errno == EEXIST) {
        struct stat found{};
        if (::lstat(file.c_str(), &found) == 0) {
            opened.notOwn = S_ISLNK(found.st_mode) ? QStringLiteral("a link") : notOwnLog(found, folderInfo(file));
            if (!opened.notOwn.isEmpty()) {
                return opened;
            }
        }
        fd = ::open(file.c_str(), flags);
        if (fd < 0 && errno == ELOOP) {
            opened.notOwn = QStringLiteral("a link");
        }
    }
    if (fd < 0) {
        return opened;
    }
    // What is open is checked again: the name may have been replaced since it was looked at.
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return opened;
    }
    opened.notOwn = notOwnLog(info, folderInfo(file));
    if (!opened.notOwn.isEmpty() || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    opened.size = info.st_size;
    return opened;
}

// The name of the user's own log beside a file that is not: the user's number before the extension,
// "20062025.txt" becoming "20062025-user1000.txt".
QString ownLogPath(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int at = dot > slash + 1 ? dot : path.size();
    return path.left(at) + QStringLiteral("-user%1").arg(::geteuid()) + path.mid(at);
}

// A new file of the user's alone beside `path`, under a name no one can know beforehand: for when
// another user took the user's own name too.
OpenedLog openUniqueLog(const QString& path, QString* madePath)
{
    OpenedLog opened;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int at = dot > slash + 1 ? dot : path.size();
    QByteArray name = QFile::encodeName(path.left(at) + QStringLiteral("-XXXXXX") + path.mid(at));
    const int suffix = QFile::encodeName(path.mid(at)).size();
    const int fd = ::mkostemps(name.data(), suffix, O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return opened;
    }
    ::fchmod(fd, 0600);
    opened.fd = fd;
    *madePath = QFile::decodeName(name);
    return opened;
}

} // namespace

std::uint32_t initLogger(int mode, int type, int level, const QString& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_mode = mode;
    g_type = type;
    g_level = level;
    g_logFile.reset();
    g_logPath.clear();
    g_quietToldInFile = false;
    g_fullToldInFile = false;

    if (type != LogToFile) {
        return 0;
    }

    // The file object is kept even when it cannot be opened: the type stays "file", nothing reaches
    // the unopened file, and closeLogger still turns the log off.
    g_logFile = std::make_unique<QFile>(path);
    g_logPath = path;
    OpenedLog opened = openOwnLog(QFile::encodeName(path));
    // What another user left at the log's name neither receives the log nor stops the start: the
    // log goes into the user's own file beside it, which says so, as does the debug output.
    QString notice;
    if (!opened.notOwn.isEmpty()) {
        QString ownPath = ownLogPath(path);
        OpenedLog own = openOwnLog(QFile::encodeName(ownPath));
        if (!own.notOwn.isEmpty()) {
            own = openUniqueLog(path, &ownPath);
        }
        notice = QStringLiteral("The log file %1 is not the user's own (%2): it is left as it is, and the "
                                "log is written to %3.")
                     .arg(path, opened.notOwn, ownPath);
        qWarning().noquote() << notice;
        g_logPath = ownPath;
        opened = own;
    }
    if (opened.fd < 0) {
        return FileAccess;
    }
    // A file that is already too big is left as it is.
    if (opened.size > MaxLogFileSize) {
        ::close(opened.fd);
        return LogFileTooBig;
    }
    if (!g_logFile->open(opened.fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return FileAccess;
    }
    if (!notice.isEmpty()) {
        writeBoundedToFile(LogWarn, LogMessage::formatLine(LogWarn, notice));
    }
    return 0;
}

QString logFilePath()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logPath;
}

void closeLogger()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!g_logFile) {
        return;
    }
    // Closes the file object only; the log file itself stays on disk.
    g_logFile->close();
    g_logFile.reset();
    g_logPath.clear();
    g_type = LogOff;
}

int logLevel()
{
    return g_level.load(std::memory_order_relaxed);
}

bool loggingOn()
{
    return g_type.load(std::memory_order_relaxed) != LogOff;
}

namespace {

// The file's size as it stands: another run may append to the same day's file.
qint64 currentFileSize()
{
    struct stat info{};
    return ::fstat(g_logFile->handle(), &info) == 0 ? static_cast<qint64>(info.st_size) : g_logFile->size();
}

// Characters outside Latin-1 become '?'; write errors are deliberately ignored.
void writeToFile(const QByteArray& bytes)
{
    g_logFile->write(bytes);
    g_logFile->flush();
}

// Writes the line unless the file is (nearly) full; called with the mutex held.
void writeBoundedToFile(int level, const QString& line)
{
    const QByteArray bytes = line.toLatin1();
    const qint64 size = currentFileSize();
    if (size + bytes.size() > MaxLogFileSize) {
        const QByteArray full =
            LogMessage::formatLine(LogWarn, QStringLiteral("The log file is full: nothing more is written to it."))
                .toLatin1();
        if (!g_fullToldInFile && size + full.size() <= MaxLogFileSize) {
            writeToFile(full);
        }
        g_fullToldInFile = true;
        return;
    }
    if (level < LogWarn && size >= QuietLogFileSize) {
        if (!g_quietToldInFile) {
            g_quietToldInFile = true;
            writeBoundedToFile(LogWarn, LogMessage::formatLine(LogWarn, QStringLiteral("The log file is nearly full: "
                                                                                       "only warnings and errors "
                                                                                       "are written from now on.")));
        }
        return;
    }
    writeToFile(bytes);
}

} // namespace

void writeLogLine(int level, const QString& line)
{
    if (!loggingOn()) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_logMutex);
    const int type = g_type.load(std::memory_order_relaxed);
    if (type == LogToDebugger) {
        writeToDebugger(line);
        return;
    }
    if (type == LogToFile && g_logFile && g_logFile->isOpen()) {
        writeBoundedToFile(level, line);
    }
}
