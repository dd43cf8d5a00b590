#pragma once

#include <QString>

// The user settings file "ksuconf.ini", opened anew for each read and write.

// The key's text; "" when the key or the file is missing (a missing file is not created).
// "Preferences/Password" is handed back in plain text: callers must never log it.
QString getUserSetting(const QString& key);

// Writes the value and returns true only once it reached the file; callers show an error
// otherwise. "Preferences/Password" is stored protected for the current user, never in clear.
bool setUserSetting(const QString& key, const QString& value);
