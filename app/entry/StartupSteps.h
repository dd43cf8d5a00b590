#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

#include "foundation/Configuration.h"
#include "token/TokenLayer.h"

// The pieces of keystead's start that decide something, kept apart from the sequence itself so
// each can be checked on its own.

struct LogSettings
{
    int mode;  // LogMode bit
    int level; // LogLevel
    int type;  // LogType
};

// From "Product/LogMode" and "Product/LogType", compared exactly: "extensive" gives TRACE,
// "expert" DEBUG, anything else INFO; "file", "debug" and "off" pick the type, and any other type
// turns the log off.
LogSettings resolveLogSettings(const QString& mode, const QString& type);

// The log file's name for the "Product/LogFile" value: "date" names the file after the day
// ("ddMMyyyy.txt"), any other value is used as it stands.
QString logFileName(const QString& value, const QDate& today);

// The "Critical Error" text for a failed loadConfiguration; `text` is what the loader left and
// `file` the file it stopped at, whose kind a box about an unreadable or invalid file names.
QString startupFailureMessage(std::uint32_t code, const QString& text,
                              InstallationFile file = InstallationFile::Configuration);
// The "Critical Error" text for a failed initLogger.
QString logFailureMessage(std::uint32_t code, const QString& logPath);
// The "Critical Error" text for a token component that TokenLayer::load could not load.
QString componentFailureMessage(const TokenLayer::LoadResult& failure);
// The process's exit status after a failed loadConfiguration.
int startupFailureExitCode(std::uint32_t code);

// The five lines of the start-up log, joined by "\n" with none after the last.
QString configurationPathsText();
// Writes the start-up log to its per-user file: 0, or FileAccess when it cannot be written.
std::uint32_t printConfigurationPaths();
