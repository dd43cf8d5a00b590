#pragma once

#include "foundation/Logger.h"
#include "tests/support/TempDir.h"

#include <QString>

namespace KeysteadTest {

// Sends the process's log, at every level, to a file of its own while the object lives; the
// logger is off again afterwards, as a fresh process has it.
class LogCapture
{
public:
    LogCapture() { m_ok = initLogger(ModeExtensive, LogToFile, LogTrace, m_path) == 0; }
    ~LogCapture()
    {
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool ok() const { return m_ok; }
    // Everything written so far.
    QByteArray text() const { return TempDir::readFile(m_path); }

private:
    TempDir m_dir;
    const QString m_path = m_dir.filePath(QStringLiteral("keystead.log"));
    bool m_ok = false;
};

} // namespace KeysteadTest
