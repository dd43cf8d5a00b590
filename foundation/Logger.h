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

// Opens the log. A file log goes to `path` when that is the user's own file or nothing: a regular
// file of the user's that nobody else could have put there or can change, so not one that anyone
// may write in a folder where anyone may write (the user's group may write it, it may have another
// name, and the user's own links to it are followed). Anything else at that name (another user's
// file or link, a pipe, a folder) is left as it is and the log goes to the user's own file beside
// it, the name with "-user<uid>" before its extension (or, when that is taken too, a new name of
// its own); the new log and the debug output say so. FileAccess when no file can be opened,
// LogFileTooBig when the user's own file is already above MaxLogFileSize (it is left as it is).
std::uint32_t initLogger(int mode, int type, int level, const QString& path);
// The file the log is written to (or was meant to be, when it could not be opened); empty when the
// log goes to no file.
QString logFilePath();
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
