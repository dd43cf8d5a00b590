#include "app/Logger.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/AppResult.h"

namespace {

// All of these are constant-initialised, so trace scopes opened during static initialisation
// (before main) see a logger that is simply off.
std::atomic<int> g_mode{ModeBasic};
std::atomic<int> g_type{LogOff};
std::atomic<int> g_level{LogInfo};
std::mutex g_logMutex;
std::unique_ptr<QFile> g_logFile;

void writeToDebugger(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::uint32_t initLogger(int mode, int type, int level, const QString& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_mode = mode;
    g_type = type;
    g_level = level;
    g_logFile.reset();

    if (type != LogToFile) {
        return 0;
    }

    // The file object is kept even when it cannot be opened: the type stays "file", nothing reaches
    // the unopened file, and closeLogger still turns the log off.
    g_logFile = std::make_unique<QFile>(path);
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    if (size > MaxLogFileSize) {
        return LogFileTooBig;
    }
    if (!g_logFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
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

void writeLogLine(const QString& line)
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
        // Characters outside Latin-1 become '?'; write errors are deliberately ignored.
        g_logFile->write(line.toLatin1());
        g_logFile->flush();
    }
}
