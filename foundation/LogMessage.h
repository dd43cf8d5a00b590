#pragma once

#include "foundation/Logger.h"

#include <QDebug>
#include <QString>
#include <optional>

// One log statement: items are streamed with QDebug's rules (a blank after each item, strings
// quoted) and the finished line is written when the statement ends.
class LogMessage
{
public:
    explicit LogMessage(int level);
    ~LogMessage();

    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    QDebug& stream() { return *m_stream; }

    // No statement makes a line longer than this many characters of text: whatever a caller streams,
    // a server's text among it, one line cannot fill the log. The rest is left out and counted.
    static constexpr int MaxTextLength = 4096;

    // Builds the line from the text streamed so far and hands it to the log.
    void write();

    // "[%1] [ %2 ] %3\n" with the level right-aligned in five characters.
    static QString formatLine(int level, const QString& text);

private:
    int m_level;
    QString m_text;
    std::optional<QDebug> m_stream;
};

#define KSU_LOG(level)                                                                                       \
    if (!::logWouldWrite(level)) {                                                                           \
    } else                                                                                                   \
        LogMessage(level).stream()

#define LOG_TRACE KSU_LOG(LogTrace)
#define LOG_DEBUG KSU_LOG(LogDebug)
#define LOG_INFO KSU_LOG(LogInfo)
#define LOG_WARN KSU_LOG(LogWarn)
#define LOG_ERROR KSU_LOG(LogError)
#define LOG_FATAL KSU_LOG(LogFatal)
