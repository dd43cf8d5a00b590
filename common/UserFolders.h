#pragma once

#include <string>

// The current user's own folders, as the desktop's programs find them.

// The value of an environment variable that names a folder (an override such as
// KEYSTEAD_STORE_DIR); empty when it is not set.
std::string environmentFolder(const char* variable);

// $HOME, else the home folder of the password database; empty when neither names one.
std::string homeFolder();

// Where programs keep the user's settings: $XDG_CONFIG_HOME when it is an absolute path, else
// ".config" in the home folder (a relative or empty value is ignored, as the desktop's own rule
// asks); empty when no home folder is known. Nothing is created.
std::string configHome();

// keystead's own folder among the user's data: "keystead" in $XDG_DATA_HOME when that is an
// absolute path, else in ".local/share" in the home folder (a relative or empty value is ignored,
// as for configHome). It holds the certificate stores and key containers, the key that protects
// stored secrets, the start-up log, and the log and settings when no public folder is set; all of
// them are found by this one rule. Empty when no home folder is known. Nothing is created.
std::string userDataFolder();
