#pragma once

#include <string>

// The current user's own folders, as the desktop's programs find them.

// $HOME, else the home folder of the password database; empty when neither names one.
std::string homeFolder();

// Where programs keep the user's settings: $XDG_CONFIG_HOME when it is an absolute path, else
// ".config" in the home folder (a relative or empty value is ignored, as the desktop's own rule
// asks). Nothing is created.
std::string configHome();
