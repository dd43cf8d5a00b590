#pragma once

#include <string>

// Finds the current user's default Firefox profile from the Firefox folder's "profiles.ini".

namespace ffhelper {

// Where the user's Firefox keeps its profiles, with the trailing slash, as Firefox itself chooses:
// the older folder $HOME/.mozilla/firefox/ wherever it exists (Firefox goes on using it), else
// $XDG_CONFIG_HOME/mozilla/firefox/ ($HOME/.config/mozilla/firefox/ when that variable is unset,
// empty or relative), where a recent Firefox started for the first time makes them (firefox-esr 140
// still makes the older folder then, which the first rule finds). $HOME falls back to the password
// database. Nothing is created.
bool GetFirefoxFolder(std::string& folder);

// The default profile's folder as UTF-8 bytes. A relative "Path" is appended to the Firefox folder
// as it stands. A "profiles.ini" that is no regular file (a FIFO, a device: never waited on) or
// larger than 1 MiB names no profile, and `refusal` (when given) says so: "cannot read PATH: " and
// the reason.
bool GetFFConfigDir(std::string& configDir, std::string* refusal = nullptr);

// The same from the bytes of a "profiles.ini" that lies in `firefoxFolder`.
bool ConfigDirFromProfilesIni(const std::string& profilesIni, const std::string& firefoxFolder,
                              std::string& configDir);

} // namespace ffhelper
