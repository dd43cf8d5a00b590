#pragma once

#include <QString>
#include <cstdint>

// One process-wide log with a level filter, written to a file or to the debugger output
// (stderr on this platform). Configured once at start-up, before other threads exist.

enum LogLevel : int
{
    LogTrace = 0,
    LogDebug = 1,
    LogInfo = 2,
    LogWarn = 3,
    LogError = 4,
    LogFatal = 5,
};

enum LogType : int
{
    LogOff = 0,
    LogToFile = 1,
    LogToDebugger = 2,
};

// The configured mode bit; the same values are the categories of trace scopes.
enum LogMode : int
{
    ModeBasic = 1,
    ModeExpert = 2,
    ModeExtensive = 4,
};

// Files above this size are refused rather than appended to.
constexpr qint64 MaxLogFileSize = 99999999;
// A run never takes its file past MaxLogFileSize, so that the next start is not refused: from this
// size on only warnings and errors are written, and a line that would take the file past the
// limit is not written at all. Each of the two is told once in the file.
constexpr qint64 QuietLogFileSize = MaxLogFileSize - 10000000;

std::uint32_t initLogger(int mode, int type, int level, const QString& path);
void closeLogger();
int logLevel();
bool loggingOn();
// Writes a finished line of that level (the level decides only whether a nearly full file takes
// it).
void writeLogLine(int level, const QString& line);

// True when a statement of this level would be written; the check stands before any formatting.
inline bool logWouldWrite(int level)
{
    return loggingOn() && logLevel() <= level;
}
