#pragma once

#include <QString>

// Where keystead finds its files. Base folders (installation folder from the registry, public user
// folder, Desktop) are fixed for the run; developer mode is read at every call. All paths use "/".

// Start folder of the program's file and folder choosers; the import dialogs move it to the folder
// of the file the user picked, the folder choosers to the folder picked. First value: the Desktop
// folder, or the home folder when there is none.
extern QString lastUsedFolder;
// The user's Desktop folder, or the home folder when there is no Desktop (desktopOrHome).
extern const QString desktopFolderPath;

// The folder when it exists, else the user's home folder: a file chooser started in a folder that
// does not exist proposes that folder's name as the file name.
QString desktopOrHome(const QString& desktop);

QString getConfigurationFilePath();
QString getOidFilePath();
QString getDataFolderPath();
QString getVendorFolderPath();
QString getUserSettingsFilePath();
QString getLogFolderPath();

// Why the installation folder is not known: the machine registry hive that should name it is
// missing, cannot be read, or lacks the value (the text names the hive file and the value). Empty
// when the folder is known, and in developer mode, which does not use it.
QString installationFolderProblem();

// The start-up log ("ksustarterlog.log") in the user's private folder, never in a shared one.
QString getStartupLogFilePath();

// A theme file: "common/..." lies in the theme folder itself, anything else in its "ltr" or "rtl"
// subfolder. Reads "System/ThemeFolder" and "System/Direction" of the configuration.
QString getThemePath(const QString& name);

// True when DEBUG_TW_DEV is exactly "1": data files are then taken relative to the executable.
bool isDeveloperMode();

// Recomputes the base folders from the registry and the environment. The program never calls it
// (its folders stay fixed for the run); tests call it after seeding a registry or PUBLIC.
void reloadBaseFolders();
