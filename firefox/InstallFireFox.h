#pragma once

#include "firefox/FirefoxInstaller.h"
#include "foundation/Regwrapper.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <string>

class RegistryKey;

// Finds the Mozilla-family browsers installed on the machine and hands a chosen browser's
// executable to the helper program. Holds no data: a caller makes one for each use.
//
// The browsers are those the machine registry names (Netscape 4, Netscape 7 or else 6, Firefox,
// the Mozilla suite), each found through its product key and version, else through its
// application-path key. Where the registry names no Firefox, the Firefox that the system's package
// manager installed is found on the search path, so a Linux user sees the browser they have. Only
// executables that exist are offered.
class InstallFireFox : public QObject
{
    Q_OBJECT

public:
    explicit InstallFireFox(QObject* parent = nullptr);

public slots:
    // Fills the map from display name ("Firefox 115.0") to executable path; a later browser with
    // the same display name replaces the earlier one. True when at least one was found.
    bool FindBrowsers(QMap<QString, QString>& browsersList);

    // One browser of the registry: its product key, application-path key, label and executable
    // file name. On true the display name and the executable path are set; on false they are not
    // to be used.
    bool FindNetscape(std::string szNSRegKey, std::string szNSAppKey, std::string szNSAppLabel,
                      std::string szNSAppName, QString& szProgramTitle, QString& szProgramPath);

    // The Firefox of the system's packages, by its command on the search path, resolved to the
    // executable itself; its display name carries the version its application.ini gives.
    bool FindPackagedFirefox(QString& szProgramTitle, QString& szProgramPath);

    // A REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first NUL, as UTF-8. False for a
    // missing value or any other type.
    bool RegQueryStrings(const RegistryKey& key, std::string szValueName, std::string& szValue);

    // True when the file can be opened for reading; the name is used in the file system's own
    // encoding.
    bool Exists(QString szFilename);

    // Have the helper program register the token module in the browser's profile, or remove it.
    bool InstallInBrowser(QString szBrowserExecutable);
    bool UninstallFromBrowser(QString szBrowserExecutable);

public:
    // InstallInBrowser, telling a user without a Firefox profile from the other failures, with the
    // system's reason for a failure where the helper gave one (for a missing profile, the folder
    // where it was looked for).
    FirefoxInstaller::Answer installInBrowser(const QString& browserExecutable, QString* reason = nullptr);
    // UninstallFromBrowser, with the reason as above.
    FirefoxInstaller::Answer uninstallFromBrowser(const QString& browserExecutable, QString* reason = nullptr);
};
