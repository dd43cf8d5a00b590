#pragma once

#include <string>

// Finds the current user's default Firefox profile from the Firefox folder's "profiles.ini".

namespace ffhelper {

// $HOME/.mozilla/firefox/ (with the trailing slash); $HOME falls back to the password database.
// Nothing is created.
bool GetFirefoxFolder(std::string& folder);

// The default profile's folder as UTF-8 bytes. A relative "Path" is appended to the Firefox folder
// as it stands.
bool GetFFConfigDir(std::string& configDir);

// The same from the bytes of a "profiles.ini" that lies in `firefoxFolder`.
bool ConfigDirFromProfilesIni(const std::string& profilesIni, const std::string& firefoxFolder,
                              std::string& configDir);

} // namespace ffhelper
