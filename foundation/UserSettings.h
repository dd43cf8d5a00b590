#pragma once

#include <QString>

// The user settings file "ksuconf.ini", opened anew for each read and write. Every value is kept
// as it is given; the proxy password is protected by its owner (enrolment/ProxySettings.h) before
// it gets here, and is read and written only through it.

// The key's text; "" when the key or the file is missing (a missing file is not created).
QString getUserSetting(const QString& key);

// Writes the value and returns true only once it reached the file (made readable by its owner
// only); callers show an error otherwise.
bool setUserSetting(const QString& key, const QString& value);
