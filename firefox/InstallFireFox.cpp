/*
 * Finds installed browsers and passes install and removal requests for one of them to
 * FirefoxInstaller. FindBrowsers walks fixed BrowserRow entries through FindNetscape. FindNetscape
 * first tries the registry product key, via its CurrentVersion's "Main" key, and then the
 * application-path key. If the registry has no Firefox entry, FindPackagedFirefox looks for the
 * packaged commands on PATH and reads the version from the application.ini beside the resolved
 * program. Every candidate path must pass Exists. The install and removal methods create a
 * FirefoxInstaller per call; the bool forms reduce its Answer to success or not.
 */
#include "firefox/InstallFireFox.h"

#include "common/RegularFile.h"
#include "firefox/FirefoxInstaller.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/RegistryKey.h"
#include "foundation/StagedIniFile.h"
#include "foundation/TraceScope.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr int Category = ModeExpert;

// Far above a browser's application.ini (a few hundred bytes).
constexpr std::size_t MaxApplicationIniSize = std::size_t(1) << 20;

// The browser's version from the application.ini beside its program; "" when there is none to read.
QString browserVersion(const QString& folder)
{
    const QString path = folder + QStringLiteral("/application.ini");
    RegularFile file(QFile::encodeName(path).toStdString(), RegularFile::Links::Follow);
    std::string text;
    // A missing file stays silent and any other read failure is logged; both give an empty
    // version.
    if (!file.readAll(text, MaxApplicationIniSize)) {
        if (file.status() != RegularFile::Status::Missing) {
            LOG_WARN << "The browser's" << path << "was not read:" << QString::fromStdString(file.reason());
        }
        return {};
    }
    // QSettings reads INI data only from a path, so the bytes read are handed to StagedIniFile and
    // its path is opened. "App/Version" is the Version key of the [App] section.
    const StagedIniFile copy(QByteArray::fromStdString(text), QStringLiteral("application.ini"));
    return copy.isValid()
               ? QSettings(copy.path(), QSettings::IniFormat).value(QStringLiteral("App/Version")).toString()
               : QString();
}

// One browser as the registry knows it. The key names are those its installer writes; the
// executable is the file name on this platform.
struct BrowserRow
{
    // Logged with the product key before the search.
    const char* announcement;
    // Logged when neither registry route finds an existing program.
    const char* notFound;
    // Key under HKEY_LOCAL_MACHINE whose "CurrentVersion" names the subkey holding "Main".
    const char* productKey;
    // Key whose default value, or "Path" value, leads to the program.
    const char* applicationKey;
    // Start of the title that becomes the key in the browsers list.
    const char* label;
    // File name appended to a found folder to make the program path.
    const char* executable;
};

const BrowserRow Netscape4 = {" ------------ Netscape4 = ",
                              "Netscape4 Not Found.",
                              "SOFTWARE\\Netscape\\Netscape Navigator",
                              "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\Netscape.exe",
                              "Netscape Communicator",
                              "netscape"};
const BrowserRow Netscape7 = {" ------------ Netscape7 = ",
                              "Netscape7 Not Found",
                              "SOFTWARE\\Netscape\\Netscape",
                              "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\Netscp.exe",
                              "Netscape",
                              "netscp"};
const BrowserRow Netscape6 = {" ------------ Netscape6 = ",
                              "Netscape6 Not Found.",
                              "SOFTWARE\\Netscape\\Netscape 6",
                              "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\Netscp6.exe",
                              "Netscape",
                              "netscp6"};
const BrowserRow Firefox = {" ------------ Firefox = ",
                            "Firefox Not Found.",
                            "SOFTWARE\\Mozilla\\Mozilla Firefox",
                            "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\firefox.exe",
                            "Firefox",
                            "firefox"};
// The suite keeps its product key under its maker's web domain.
const BrowserRow MozillaSuite = {" ------------ Mozilla = ",
                                 "Mozilla Not Found.",
                                 "SOFTWARE\\mozilla.org\\Mozilla",
                                 "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\App Paths\\mozilla.exe",
                                 "Mozilla",
                                 "mozilla"};

// The commands under which the system's packages install Firefox.
const char* const PackagedFirefoxCommands[] = {"firefox", "firefox-esr"};

// "/opt/x" becomes "/opt/x/", and "/opt/x/" is left unchanged, so the file name can be appended
// directly.
QString withSeparator(const std::string& folder)
{
    QString text = QString::fromStdString(folder);
    if (!text.endsWith(QLatin1Char('/'))) {
        text += QLatin1Char('/');
    }
    return text;
}

} // namespace

InstallFireFox::InstallFireFox(QObject* parent) : QObject(parent) {}

bool InstallFireFox::FindBrowsers(QMap<QString, QString>& browsersList)
{
    TRACE_SCOPE(Category);
    bool found = false;
    // A found row stores title → path, replacing an earlier entry with the same title, and marks
    // the search as found.
    const auto search = [&](const BrowserRow& row) {
        LOG_DEBUG << row.announcement << row.productKey;
        QString title;
        QString path;
        if (!FindNetscape(row.productKey, row.applicationKey, row.label, row.executable, title, path)) {
            LOG_DEBUG << row.notFound;
            return false;
        }
        LOG_DEBUG << "key =  " << title;
        browsersList[title] = path;
        found = true;
        return true;
    };
    // The first row is always searched, the third only when the second is not found, PATH only
    // when the registry has no Firefox row, and the last row always. The result is true when any
    // entry was added.
    search(Netscape4);
    if (!search(Netscape7)) {
        search(Netscape6);
    }
    if (!search(Firefox)) {
        QString title;
        QString path;
        if (FindPackagedFirefox(title, path)) {
            browsersList[title] = path;
            found = true;
        }
    }
    search(MozillaSuite);
    return found;
}

bool InstallFireFox::FindNetscape(std::string szNSRegKey, std::string szNSAppKey, std::string szNSAppLabel,
                                  std::string szNSAppName, QString& szProgramTitle, QString& szProgramPath)
{
    TRACE_SCOPE(Category);
    const QString executable = QString::fromStdString(szNSAppName);
    szProgramTitle = QString::fromStdString(szNSAppLabel);
    LOG_DEBUG << "Reg key = " << QString::fromStdString(szNSRegKey);

    // Through the product key: its current version, then that version's "Main" key.
    RegistryKey product;
    std::string version;
    // Both must succeed: the key must open and "CurrentVersion" must hold a string.
    if (product.open(Regwrapper::HKEY_LOCAL_MACHINE, QString::fromStdString(szNSRegKey), Regwrapper::KEY_READ) ==
            Regwrapper::ERROR_SUCCESS &&
        RegQueryStrings(product, "CurrentVersion", version)) {
        // The version stays in the name also when the executable is found through the
        // application key below.
        szProgramTitle += QLatin1Char(' ') + QString::fromStdString(version);
        LOG_DEBUG << "Program Title = " << szProgramTitle;
        // For product key K and version V this is "K\V\Main".
        const std::string mainKey = szNSRegKey + "\\" + version + "\\Main";
        LOG_DEBUG << "Main key = " << QString::fromStdString(mainKey);
        RegistryKey main;
        if (main.open(Regwrapper::HKEY_LOCAL_MACHINE, QString::fromStdString(mainKey), Regwrapper::KEY_READ) ==
            Regwrapper::ERROR_SUCCESS) {
            std::string value;
            if (RegQueryStrings(main, "PathToExe", value)) {
                szProgramPath = QString::fromStdString(value);
                LOG_DEBUG << "Program Path = " << szProgramPath;
                // A "PathToExe" naming no existing file falls through to "Install Directory".
                if (Exists(szProgramPath)) {
                    return true;
                }
            }
            if (RegQueryStrings(main, "Install Directory", value)) {
                const QString folder = withSeparator(value);
                LOG_DEBUG << "Install Directory = " << folder;
                // The "Program/" subfolder is tried before the folder itself.
                szProgramPath = folder + QStringLiteral("Program/") + executable;
                if (Exists(szProgramPath)) {
                    return true;
                }
                szProgramPath = folder + executable;
                if (Exists(szProgramPath)) {
                    return true;
                }
            }
        }
    }

    // Through the application-path key: its default value, else its folder and the file name.
    LOG_DEBUG << "Application key = " << QString::fromStdString(szNSAppKey);
    // Reached when the product route fails at any step; the title keeps any version already added.
    RegistryKey application;
    if (application.open(Regwrapper::HKEY_LOCAL_MACHINE, QString::fromStdString(szNSAppKey), Regwrapper::KEY_READ) !=
        Regwrapper::ERROR_SUCCESS) {
        return false;
    }
    std::string value;
    // The key's default value (empty name) is used only when it names an existing file.
    if (RegQueryStrings(application, "", value) && Exists(QString::fromStdString(value))) {
        szProgramPath = QString::fromStdString(value);
        return true;
    }
    if (!RegQueryStrings(application, "Path", value)) {
        return false;
    }
    // Otherwise the "Path" folder plus the file name, and the result is whether that exists.
    szProgramPath = withSeparator(value) + executable;
    LOG_DEBUG << "Program Path = " << szProgramPath;
    return Exists(szProgramPath);
}

bool InstallFireFox::FindPackagedFirefox(QString& szProgramTitle, QString& szProgramPath)
{
    TRACE_SCOPE(Category);
    for (const char* command : PackagedFirefoxCommands) {
        // findExecutable searches PATH and gives "" when the command is not there.
        const QString found = QStandardPaths::findExecutable(QLatin1String(command));
        if (found.isEmpty()) {
            continue;
        }
        // Resolving links leads to the real program, beside which application.ini is looked for. A
        // dangling link gives an empty path, which Exists rejects because it does not start with
        // '/'.
        const QFileInfo executable(QFileInfo(found).canonicalFilePath());
        LOG_DEBUG << "Packaged browser = " << found << " at " << executable.filePath();
        if (!Exists(executable.filePath())) {
            continue;
        }
        szProgramTitle = QStringLiteral("Firefox");
        const QString version = browserVersion(executable.absolutePath());
        if (!version.isEmpty()) {
            szProgramTitle += QLatin1Char(' ') + version;
        }
        // The resolved path is stored, not the PATH entry that led to it.
        szProgramPath = executable.filePath();
        return true;
    }
    return false;
}

bool InstallFireFox::RegQueryStrings(const RegistryKey& key, std::string szValueName, std::string& szValue)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Value Name = " << QString::fromStdString(szValueName);
    Regwrapper::DWORD type = 0;
    QByteArray data;
    // szValue is left untouched on every false return.
    if (key.readWhole(QString::fromStdString(szValueName), &data, &type) != Regwrapper::ERROR_SUCCESS) {
        return false;
    }
    LOG_DEBUG << "Size of the value '" + QString::fromStdString(szValueName) + "' =  " << data.size();
    // Only string types are accepted; an expandable string is returned as stored.
    if (type != Regwrapper::REG_SZ && type != Regwrapper::REG_EXPAND_SZ) {
        return false;
    }
    const QString text = RegistryKey::text(data);
    LOG_DEBUG << "Value is = " << text;
    szValue = text.toStdString();
    return true;
}

bool InstallFireFox::Exists(QString szFilename)
{
    TRACE_SCOPE(Category);
    // Only an absolute path names a file: anything else would be looked up relative to keystead's
    // working folder, or among its built-in resources (":/..."). A program is a regular file that
    // can be opened; a FIFO at its name is not waited on.
    const bool exists =
        szFilename.startsWith(QLatin1Char('/')) &&
        RegularFile(QFile::encodeName(szFilename).toStdString(), RegularFile::Links::Follow).isOpen();
    LOG_DEBUG << (QStringLiteral("Filename is '") + szFilename +
                  (exists ? QStringLiteral("' and exist.") : QStringLiteral("' not and exist.")));
    return exists;
}

bool InstallFireFox::InstallInBrowser(QString szBrowserExecutable)
{
    TRACE_SCOPE(Category);
    // Both Failed and NoProfile give false.
    return installInBrowser(szBrowserExecutable) == FirefoxInstaller::Answer::Succeeded;
}

FirefoxInstaller::Answer InstallFireFox::installInBrowser(const QString& browserExecutable, QString* reason)
{
    TRACE_SCOPE(Category);
    // A fresh installer per call; install blocks until the helper has ended or timed out, and the
    // path is passed as UTF-8.
    FirefoxInstaller installer;
    return installer.install(browserExecutable.toStdString(), reason);
}

bool InstallFireFox::UninstallFromBrowser(QString szBrowserExecutable)
{
    TRACE_SCOPE(Category);
    return uninstallFromBrowser(szBrowserExecutable) == FirefoxInstaller::Answer::Succeeded;
}

FirefoxInstaller::Answer InstallFireFox::uninstallFromBrowser(const QString& browserExecutable, QString* reason)
{
    TRACE_SCOPE(Category);
    // Same as for the install: blocking, a fresh installer, and the path as UTF-8.
    FirefoxInstaller installer;
    return installer.uninstall(browserExecutable.toStdString(), reason);
}
