#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The three read-only maps of the installation's INI files: configuration (with the values the
// loader fixes and the theme's colours), vendor properties and OID names. Filled once at start-up
// on the GUI thread before other threads exist, read without locks afterwards.

// The installation's INI files, as the box of a start that stops at one of them names it.
enum class InstallationFile
{
    // configuration.ini or oids.ini.
    Configuration,
    // The vendor folder's properties.ini.
    VendorProperties,
    // The theme's common/theme.ini.
    ThemeSettings,
};

// Loads properties.ini, configuration.ini and oids.ini, checks the vendor folder and the token
// components, and resolves language, direction and theme. Returns 0 or an AppResult; `text` holds
// the path or message that explains the last step reached, and `atFault` (when given) the file of
// that step. An unknown installation folder gives MissingConfigurationFile with the registry's
// explanation; a configuration file that is a folder, no regular file (a FIFO, a device) or cannot
// be read gives FileAccess, one that is larger than 1 MiB, empty, not text, without settings or
// without its [Product] section InvalidFormat, each with the path and the reason on the lines below
// it. properties.ini, oids.ini and the theme's theme.ini may be missing (or unreadable, as ever);
// what lies at their names and is a folder, no regular file or larger than 1 MiB stops the loader
// the same way. No file is waited on. The other files of the vendor and theme folders (pictures,
// fonts, pages) are not looked at here: each is checked and bounded where it is opened.
std::uint32_t loadConfiguration(QString& text, InstallationFile* atFault = nullptr);

// Finds the PKCS#11 module and the Java Card library in the system folder and records their
// paths; 0 or MissingComponent with the message in `text`.
std::uint32_t checkComponents(QString& text);

// "" when the key is absent.
QString getConfigurationValue(const QString& key);
// Keys beginning with the prefix (case-sensitive), in ascending order.
QStringList getConfigurationKeys(const QString& prefix);
// properties.ini holds UTF-8 text; "" when absent.
QString getVendorProperty(const QString& key);
// "OIDS/<oid>" or "Extensions/<name>"; "" when absent.
QString getOidName(const QString& key);

void freeConfiguration();
