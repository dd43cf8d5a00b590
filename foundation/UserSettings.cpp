#include "foundation/UserSettings.h"

#include "foundation/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QString settingText(const QVariant& value)
{
    // An unquoted "," in a hand-edited file makes the reader return a list; keep its text.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

} // namespace

QString getUserSetting(const QString& key)
{
    const QString path = getUserSettingsFilePath();
    if (!QFileInfo::exists(path)) {
        return {};
    }
    return settingText(QSettings(path, QSettings::IniFormat).value(key));
}

bool setUserSetting(const QString& key, const QString& value)
{
    const QString path = getUserSettingsFilePath();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return false;
    }
    // The file holds the proxy credentials (the password protected): readable by its owner only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
