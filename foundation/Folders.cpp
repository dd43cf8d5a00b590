/*
 * Resolves the folders the program reads and writes from two bases: the installation folder named
 * in the machine registry, and a public folder taken from PUBLIC or, without it, the user's
 * private folder. Both are computed once under a mutex on first use and cached, so every path
 * getter sees the same bases unless reloadBaseFolders replaces them. Developer mode, checked on
 * every call, swaps the installation folder for data_desk beside the executable.
 * installationFolderProblem explains an empty installation folder from the hive's condition, and
 * getThemePath reads configuration values, so it needs the configuration loaded first.
 */
#include "foundation/Folders.h"

#include "common/UserFolders.h"
#include "foundation/Configuration.h"
#include "foundation/FileRefusal.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QMutex>
#include <QStandardPaths>

#include <optional>

QString desktopOrHome(const QString& desktop)
{
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

const QString desktopFolderPath =
    desktopOrHome(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
// Defined after desktopFolderPath in the same file, so it is initialised from an already built
// value.
QString lastUsedFolder = desktopFolderPath;

namespace {

// Each name starts with a slash so it appends to a base that has none; developer paths drop it
// with mid(1) because developerFolder already ends in one.
const QString ConfigurationFileName = QStringLiteral("/configuration.ini");
const QString OidFileName = QStringLiteral("/oids.ini");
const QString UserSettingsFileName = QStringLiteral("/ksuconf.ini");
const QString StartupLogFileName = QStringLiteral("/ksustarterlog.log");
const QString VendorFolderName = QStringLiteral("/vendor/");
const QString Separator = QStringLiteral("/");

// The middleware's product key, where its installer records the installation folder.
const char* const ProductKey = "SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0";

struct BaseFolders
{
    QString installation;
    QString publicFolder;
};

// The per-user folder that nobody else may read: the default public folder and the start-up log's
// home. Created on demand with mode 0700.
QString privateFolder()
{
    const QString folder = QFile::decodeName(QByteArray::fromStdString(userDataFolder()));
    // Permissions are tightened only when mkpath succeeds; a folder that cannot be made is still
    // returned and used as it stands.
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

const char* const InstallationValue = "InstallationDirectory";

QString installationFolderFromRegistry()
{
    std::string folder;
    Registry::readString(Registry::Root::LocalMachine, ProductKey, InstallationValue, folder);
    // folder starts empty, and an empty result is what installationFolderProblem reports on;
    // backslashes become slashes so the folder joins with the '/' names.
    return QString::fromStdString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

BaseFolders computeBaseFolders()
{
    BaseFolders folders;
    folders.installation = installationFolderFromRegistry();
    // PUBLIC names a folder that all users share; without it the log and the settings stay private
    // to this user instead of landing in "/".
    if (!qEnvironmentVariableIsEmpty("PUBLIC")) {
        // Example: PUBLIC of C:\Users\Public gives C:/Users/Public/, with the trailing separator
        // the file names are appended to.
        folders.publicFolder =
            qEnvironmentVariable("PUBLIC").replace(QLatin1Char('\\'), QLatin1Char('/')) + Separator;
    } else {
        folders.publicFolder = privateFolder() + Separator;
    }
    return folders;
}

// Computed on first use rather than by a static initialiser: the registry layer and the
// environment must be ready, and static initialisation order across files is not defined.
QMutex baseFoldersMutex;
std::optional<BaseFolders> cachedBaseFolders;

BaseFolders baseFolders()
{
    QMutexLocker lock(&baseFoldersMutex);
    // The first caller computes under the lock and later callers get a copy, so a concurrent
    // reloadBaseFolders cannot change the value mid-read.
    if (!cachedBaseFolders) {
        cachedBaseFolders = computeBaseFolders();
    }
    return *cachedBaseFolders;
}

QString developerFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../../data_desk/");
}

void traceDeveloperMode()
{
    qDebug() << "DEBUG_TW_DEV = " << qEnvironmentVariable("DEBUG_TW_DEV");
}

} // namespace

void reloadBaseFolders()
{
    QMutexLocker lock(&baseFoldersMutex);
    // Replaces the cache unconditionally, whether or not a first use has happened.
    cachedBaseFolders = computeBaseFolders();
}

QString installationFolderProblem()
{
    // Developer mode never uses the registry folder, and a known folder needs no explanation, so
    // the hive is examined only when both fail.
    if (isDeveloperMode() || !baseFolders().installation.isEmpty()) {
        return {};
    }
    const QString hive = QString::fromStdString(Registry::hiveFile(Registry::Root::LocalMachine));
    const QString unreadable = QObject::tr("The machine registry hive %1 cannot be read.").arg(hive);
    const winreg_compat::HiveFile::Condition condition = Registry::hiveCondition(Registry::Root::LocalMachine);
    using Kind = winreg_compat::HiveFile::Condition::Kind;
    // Every kind but Usable explains why nothing could be read from the hive; Usable falls through
    // to the missing-value text below.
    switch (condition.kind) {
    case Kind::Missing:
        return QObject::tr("The machine registry hive %1 does not exist.").arg(hive);
    case Kind::Folder:
        return unreadable + QLatin1Char('\n') + FileRefusal::folder();
    case Kind::NotRegular:
        return unreadable + QLatin1Char('\n') + FileRefusal::notRegular(condition.mode);
    case Kind::TooLarge:
        return unreadable + QLatin1Char('\n') + FileRefusal::tooLarge(condition.bound);
    case Kind::Unreadable:
        return unreadable + QLatin1Char('\n') + qt_error_string(condition.error);
    case Kind::TooDeep:
        return QObject::tr("The machine registry hive %1 is damaged.").arg(hive) + QLatin1Char('\n') +
               QObject::tr("It holds a key deeper than %1 levels.").arg(condition.bound);
    case Kind::Usable:
        break;
    }
    // A damaged line of the hive loses its value, so a corrupt hive ends here too.
    return QObject::tr("The machine registry hive %1 names no installation folder: the value \"%2\" of "
                       "HKEY_LOCAL_MACHINE\\%3 is missing, empty or unreadable.")
        .arg(hive, QLatin1String(InstallationValue), QLatin1String(ProductKey));
}

bool isDeveloperMode()
{
    return qEnvironmentVariable("DEBUG_TW_DEV") == QLatin1String("1");
}

QString getConfigurationFilePath()
{
    // Writes the raw DEBUG_TW_DEV value to the debug output on every call, so each configuration
    // or OID path lookup adds a line.
    traceDeveloperMode();
    if (isDeveloperMode()) {
        // Example: <exe dir>/../../../data_desk/ plus configuration.ini, the leading slash dropped
        // by mid(1).
        return developerFolder() + ConfigurationFileName.mid(1);
    }
    return baseFolders().installation + ConfigurationFileName;
}

QString getOidFilePath()
{
    traceDeveloperMode();
    if (isDeveloperMode()) {
        return developerFolder() + OidFileName.mid(1);
    }
    return baseFolders().installation + OidFileName;
}

QString getDataFolderPath()
{
    if (isDeveloperMode()) {
        return developerFolder();
    }
    return baseFolders().installation + Separator;
}

QString getVendorFolderPath()
{
    if (isDeveloperMode()) {
        return developerFolder() + VendorFolderName.mid(1);
    }
    return baseFolders().installation + VendorFolderName;
}

QString getUserSettingsFilePath()
{
    if (isDeveloperMode()) {
        // Two levels up, unlike the other developer files: existing developer set-ups rely on it.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../../data_desk") +
               UserSettingsFileName;
    }
    // The settings share the public folder with the log; with PUBLIC unset that is the user's
    // private folder.
    return baseFolders().publicFolder + UserSettingsFileName;
}

QString getLogFolderPath()
{
    return baseFolders().publicFolder;
}

QString getStartupLogFilePath()
{
    // Always the private folder, made with mode 0700 when needed, even when PUBLIC is set.
    return privateFolder() + StartupLogFileName;
}

QString getThemePath(const QString& name)
{
    const QString themeFolder = getConfigurationValue(QStringLiteral("System/ThemeFolder"));
    // Example: ThemeFolder T and Direction rtl give T/common/theme.ini for "common/theme.ini" and
    // T/rtl/logo.png for "logo.png"; an absent ThemeFolder reads as "", so the path then starts at
    // "/".
    if (name.startsWith(QLatin1String("common/"))) {
        return themeFolder + Separator + name;
    }
    return themeFolder + Separator + getConfigurationValue(QStringLiteral("System/Direction")) + Separator +
           name;
}
