/*
 * Turns the configuration's log values into logger settings and a log file name, and turns
 * start-up failure codes into box texts and exit statuses. Also writes the start-up log of
 * configured paths. Only printConfigurationPaths touches the file system; the other functions
 * build values from their arguments and from the folder getters.
 */
#include "app/entry/StartupSteps.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QObject>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "app/ExitCodes.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "platform/system/SystemInfo.h"

// Comparisons are exact and case-sensitive. "extensive" gives trace level and "expert" gives debug
// level. Any other mode, empty included, keeps basic mode at Info. A type other than "file" or
// "debug" leaves logging off.
LogSettings resolveLogSettings(const QString& mode, const QString& type)
{
    LogSettings settings{ModeBasic, LogInfo, LogOff};
    if (mode == QLatin1String("extensive")) {
        settings.mode = ModeExtensive;
        settings.level = LogTrace;
    } else if (mode == QLatin1String("expert")) {
        settings.mode = ModeExpert;
        settings.level = LogDebug;
    }
    if (type == QLatin1String("file")) {
        settings.type = LogToFile;
    } else if (type == QLatin1String("debug")) {
        settings.type = LogToDebugger;
    }
    return settings;
}

// The value "date" yields a two-digit day, a two-digit month and a four-digit year followed by
// ".txt". Any other value, empty included, is used as the file name unchanged.
QString logFileName(const QString& value, const QDate& today)
{
    if (value == QLatin1String("date")) {
        return today.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".txt");
    }
    return value;
}

namespace {

// The box for an installation file that the vendor or the theme brings, by its kind.
QString brandingFileFailureMessage(std::uint32_t code, const QString& text, InstallationFile file)
{
    // Every file kind other than the vendor properties is worded as the theme settings file.
    const bool vendor = file == InstallationFile::VendorProperties;
    // Only FileAccess reads as "cannot read". Every other code that reaches this function,
    // InvalidFormat from startupFailureMessage, reads as "invalid".
    if (code == FileAccess) {
        return (vendor ? QObject::tr("Unable to start the software, cannot read the vendor properties file "
                                     "(0x%1).\n%2")
                       : QObject::tr("Unable to start the software, cannot read the theme settings file "
                                     "(0x%1).\n%2"))
            .arg(hexCode(code), text);
    }
    return (vendor ? QObject::tr("Unable to start the software, invalid vendor properties file (0x%1).\n%2")
                   : QObject::tr("Unable to start the software, invalid theme settings file (0x%1).\n%2"))
        .arg(hexCode(code), text);
}

} // namespace

QString startupFailureMessage(std::uint32_t code, const QString& text, InstallationFile file)
{
    // Only these two codes, raised by a file other than the configuration, get file-specific
    // wording. Any other code keeps the configuration's wording, whichever file is named.
    if ((code == FileAccess || code == InvalidFormat) && file != InstallationFile::Configuration) {
        return brandingFileFailureMessage(code, text, file);
    }
    // A single arg() call: a path holding "%2" must not be taken for a placeholder.
    switch (code) {
    case MissingConfigurationFile:
        return QObject::tr("Unable to start the software, missing configuration file (0x%1).\n%2")
            .arg(hexCode(code), text);
    case MissingVendorInformation:
        return QObject::tr("Unable to start the software, missing vendor information (0x%1).\n%2")
            .arg(hexCode(code), text);
    case FileAccess:
        return QObject::tr("Unable to start the software, cannot read the configuration file (0x%1).\n%2")
            .arg(hexCode(code), text);
    case InvalidFormat:
        return QObject::tr("Unable to start the software, invalid configuration file (0x%1).\n%2")
            .arg(hexCode(code), text);
    case MissingThemeFolder:
        return QObject::tr("Unable to start the software, missing theme folder (0x%1).\n%2")
            .arg(hexCode(code), text);
    case MissingComponent:
        // This is the only case whose text carries no hex code; it shows the caller's text alone.
        return QObject::tr("Failed to load software. %1").arg(text);
    // Any code not listed above, including 0, falls into the "Missing component" wording.
    default:
        return QObject::tr("Unable to start the software. Missing component (0x%1).\n%2")
            .arg(hexCode(code), text);
    }
}

// These texts are built with QStringLiteral and are not passed through tr, so they stay in
// English.
QString logFailureMessage(std::uint32_t code, const QString& logPath)
{
    switch (code) {
    case FileAccess:
        return QStringLiteral("Unable to start the software, cannot open log file (0x%1).\n%2")
            .arg(hexCode(code), logPath);
    // Here the path fills %1 and the code fills %2, the reverse of the other cases. The order of
    // arguments to arg follows that.
    case LogFileTooBig:
        return QStringLiteral(
                   "Unable to start the software, log file is too big. Log file is located in %1, please "
                   "remove it or rename it (0x%2).")
            .arg(logPath, hexCode(code));
    default:
        return QStringLiteral("Unable to start the software, failed to start the log operation (0x%1).")
            .arg(hexCode(code));
    }
}

// The failed component (Java Card or PKCS11) and the code (missing, invalid, anything else) select
// one of six texts.
QString componentFailureMessage(const TokenLayer::LoadResult& failure)
{
    // Translated with the main window's texts, where translators have always found them.
    const bool javaCard = failure.failed == TokenLayer::Component::JavaCard;
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the translation happens below in
    // translate.
    const char* text = nullptr;
    if (failure.code == MissingComponent) {
        text = javaCard ? QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. Missing Java Card component (0x%1).")
                        : QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. Missing PKCS11 component (0x%1).");
    } else if (failure.code == InvalidComponent) {
        text = javaCard ? QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. Invalid Java Card component (0x%1).")
                        : QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. Invalid PKCS11 component (0x%1).");
    } else {
        text = javaCard ? QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. Java Card component failed (0x%1).")
                        : QT_TRANSLATE_NOOP("MainWindow",
                                            "Failed to load software. PKCS11 component failed (0x%1).");
    }
    const QString message = QCoreApplication::translate("MainWindow", text).arg(hexCode(failure.code));
    if (failure.path.isEmpty()) {
        // Nothing was configured: there is no library to name.
        return message;
    }
    const QString lines = QStringLiteral("\r\n\r\n");
    // For PKCS11, the library line is translated for every code.
    if (!javaCard) {
        return message + lines +
               QCoreApplication::translate("MainWindow", "PKCS11 Library: %1").arg(failure.path);
    }
    // For Java Card, only MissingComponent gets a translated library line. Other codes append the
    // line below untranslated.
    if (failure.code == MissingComponent) {
        return message + lines +
               QCoreApplication::translate("MainWindow", "Java Card Library: %1").arg(failure.path);
    }
    return message + QStringLiteral("\r\n\r\nJava Card Library: %1").arg(failure.path);
}

// For example, MissingComponent gives ExitComponentFailure (3), and FileAccess gives
// ExitStartupFailure (2).
int startupFailureExitCode(std::uint32_t code)
{
    // The loader's component check finds the token module or the Java Card library missing.
    return code == MissingComponent ? ExitComponentFailure : ExitStartupFailure;
}

// Five lines, one per location; the PKCS11 line shows the platform's system directory.
QString configurationPathsText()
{
    return QStringLiteral("CONFIG = %1\nVENDOR = %2\nLOG = %3\nTHEMES = %4\nPKCS11 = %5")
        .arg(getConfigurationFilePath(), getVendorFolderPath(), getLogFolderPath(), getDataFolderPath(),
             QString::fromStdString(Platform::systemDirectory()));
}

std::uint32_t printConfigurationPaths()
{
    const QString path = getStartupLogFilePath();
    // Characters outside Latin-1 become '?' in the file.
    const QByteArray bytes = configurationPathsText().toLatin1();
    // The file lies in the user's private folder; it is still opened without following a link and
    // created for the user alone, so nothing planted there can redirect the write.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning() << "The start-up log cannot be written:" << path << qt_error_string(errno);
        return FileAccess;
    }
    qDebug() << "The temp file is on " << path;
    ssize_t written = 0;
    // A short write continues from where it stopped. For example, if 100 bytes are due and the
    // first write returns 60, the next call sends the remaining 40 starting at offset 60.
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // A write interrupted by a signal is retried without counting anything as written.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 or fails for any other reason closes the descriptor and reports
        // FileAccess. This avoids looping forever on a write that makes no progress.
        if (n <= 0) {
            qWarning() << "The start-up log cannot be written:" << path << qt_error_string(errno);
            ::close(fd);
            return FileAccess;
        }
        written += n;
    }
    ::close(fd);
    return 0;
}
