#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// The user settings file "ksuconf.ini", opened anew for each read and write. Every value is kept
// as it is given; the proxy password is protected by its owner (enrolment/ProxySettings.h) before
// it gets here, and is read and written only through it.

// The key's text; "" when the key or the file is missing (a missing file is not created).
QString getUserSetting(const QString& key);

// Writes the value and returns true only once it reached the file (made readable by its owner
// only); callers show an error otherwise. `diskFull`, when given, tells whether the file was refused
// for want of room (a full disk, or the user's quota spent), at the file's folder or at the temporary
// folder where the new text is made, which the user can remedy and the error then says.
bool setUserSetting(const QString& key, const QString& value, bool* diskFull = nullptr);

// Keys and their values, in the order they are set.
using UserSettingValues = QVector<QPair<QString, QString>>;

// Writes all the values in one replacement of the file, for values that make sense only together:
// a reader, or a run killed at any moment, finds either all of them or the file as it was. True
// only once they reached the file, as for setUserSetting; false leaves the file as it was.
bool setUserSettings(const UserSettingValues& values, bool* diskFull = nullptr);
