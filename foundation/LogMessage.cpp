#include "foundation/LogMessage.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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
        return "INFO";
    }
}

// "yyyy-MM-ddThh:mm:ss.zzz" in local time. Built by hand because QDateTime::toString can give an
// empty text when several threads format their first timestamp at the same moment.
QString currentTimestamp()
{
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long long millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return QString::fromLatin1(text);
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
    if (m_text.size() > MaxTextLength) {
        const int leftOut = m_text.size() - MaxTextLength;
        m_text.truncate(MaxTextLength);
        m_text += QStringLiteral(" [%1 more characters left out]").arg(leftOut);
    }
    writeLogLine(m_level, formatLine(m_level, m_text));
}

QString LogMessage::formatLine(int level, const QString& text)
{
    return QStringLiteral("[%1] [ %2 ] %3\n")
        .arg(QString::fromLatin1(levelName(level)), 5)
        .arg(currentTimestamp())
        .arg(text);
}
