/*
 * Collects one log line's text through a stream while the LogMessage lives. On destruction it adds
 * the level and the local time and passes the line to writeLogLine, but only when logging is on.
 */
#include "app/LogMessage.h"

#include <QDateTime>

namespace {

const char* levelName(int level)
{
    switch (level) {
    case LogTrace:
        return "TRACE";
    case LogDebug:
        return "DEBUG";
    case LogWarn:
        return "WARN";
    case LogError:
        return "ERROR";
    case LogFatal:
        return "FATAL";
    default:
        // Any level not listed here, LogInfo included, is written as INFO.
        return "INFO";
    }
}

} // namespace

LogMessage::LogMessage(int level) : m_level(level)
{
    m_stream.emplace(&m_text);
}

LogMessage::~LogMessage()
{
    // Ending the stream first makes sure the text is complete before the line is built.
    m_stream.reset();
    if (loggingOn()) {
        write();
    }
}

void LogMessage::write()
{
    writeLogLine(formatLine(m_level, m_text));
}

QString LogMessage::formatLine(int level, const QString& text)
{
    static const QString timeFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");
    // A field width of 5 right-aligns the level name, so WARN becomes " WARN" and the columns line
    // up.
    return QStringLiteral("[%1] [ %2 ] %3\n")
        .arg(QString::fromLatin1(levelName(level)), 5)
        .arg(QDateTime::currentDateTime().toString(timeFormat))
        .arg(text);
}
