#include "foundation/Logger.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens the log for appending. The log may lie in a folder that other users share, so a link
// planted at its name is not followed (it would send the log into another file) and a pipe planted
// there cannot block the start; a new file is made for the user alone, whatever the umask.
// -1 when the path names no regular file that can be opened; `size` is the file's current size.
int openLogFile(const QString& path, qint64& size)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
    } else if (errno == EEXIST) {
        fd = ::open(name.constData(), flags);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

} // namespace

std::uint32_t initLogger(int mode, int type, int level, const QString& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_mode = mode;
    g_type = type;
    g_level = level;
    g_logFile.reset();
    g_quietToldInFile = false;
    g_fullToldInFile = false;

    if (type != LogToFile) {
        return 0;
    }

    // The file object is kept even when it cannot be opened: the type stays "file", nothing reaches
    // the unopened file, and closeLogger still turns the log off.
    g_logFile = std::make_unique<QFile>(path);
    qint64 size = 0;
    const int fd = openLogFile(path, size);
    if (fd < 0) {
        return FileAccess;
    }
    // A file that is already too big is left as it is.
    if (size > MaxLogFileSize) {
        ::close(fd);
        return LogFileTooBig;
    }
    if (!g_logFile->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileAccess;
    }
    return 0;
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
