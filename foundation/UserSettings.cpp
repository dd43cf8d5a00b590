#include "foundation/UserSettings.h"

#include "common/RegularFile.h"
#include "common/TemporaryFile.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/StagedIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>

namespace {

// Far above what the file holds (a few keys); a larger one is no settings file of ours.
constexpr std::size_t MaxSettingsFileSize = std::size_t(1) << 20;

QString settingText(const QVariant& value)
{
    // An unquoted "," in a hand-edited file makes the reader return a list; keep its text.
    if (value.type() == QVariant::StringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

// The file lies in the public folder, which other users may share, as the log beside it does. A
// link planted at its name is no settings file: followed, it would have the settings (the proxy
// password among them) written into a file of the planter's choosing, or read from one.
void reportLink(const QString& path)
{
    LOG_WARN << "The user settings file" << path << "is a symbolic link: it is neither read nor written.";
}

// The file's bytes, read without following a link at its name; `exists` false when there is no
// file. False when the name holds a link or anything but a regular file, or the file cannot be read.
bool readSettingsFile(const QString& path, QByteArray& content, bool& exists)
{
    content.clear();
    exists = false;
    RegularFile file(QFile::encodeName(path).toStdString(), RegularFile::Links::Refuse);
    std::string text;
    if (!file.readAll(text, MaxSettingsFileSize)) {
        if (file.status() == RegularFile::Status::LinkRefused) {
            reportLink(path);
        }
        return file.status() == RegularFile::Status::Missing;
    }
    exists = true;
    content = QByteArray::fromStdString(text);
    return true;
}

// The copy in the temporary folder could not be made or written. A full disk there is a full disk
// as much as one at the file's own folder, and is said as such.
bool stagingFailed(const StagedIniFile& copy, bool* diskFull)
{
    const bool full = copy.lacksRoom();
    LOG_WARN << "The user settings could not be changed in a copy in the temporary folder"
             << (full ? "(its disk is full)." : ".");
    if (diskFull != nullptr) {
        *diskFull = full;
    }
    return false;
}

} // namespace

QString getUserSetting(const QString& key)
{
    const QString path = getUserSettingsFilePath();
    QByteArray content;
    bool exists = false;
    if (!readSettingsFile(path, content, exists) || !exists) {
        return {};
    }
    const StagedIniFile copy(content, QStringLiteral("ksuconf.ini"));
    return copy.isValid() ? settingText(QSettings(copy.path(), QSettings::IniFormat).value(key)) : QString();
}

bool setUserSetting(const QString& key, const QString& value, bool* diskFull)
{
    return setUserSettings({{key, value}}, diskFull);
}

bool setUserSettings(const UserSettingValues& values, bool* diskFull)
{
    if (diskFull != nullptr) {
        *diskFull = false;
    }
    const QString path = getUserSettingsFilePath();
    QByteArray content;
    bool exists = false;
    if (!readSettingsFile(path, content, exists)) {
        return false;
    }
    const StagedIniFile copy(content, QStringLiteral("ksuconf.ini"));
    if (!copy.isValid()) {
        return stagingFailed(copy, diskFull);
    }
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        for (const auto& value : values) {
            settings.setValue(value.first, value.second);
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return stagingFailed(copy, diskFull);
        }
    }
    if (!copy.read(content)) {
        return stagingFailed(copy, diskFull);
    }
    // The file takes the new text whole, through a rename over its name that never follows a link
    // planted there meanwhile. It holds the proxy credentials (the password protected): readable by
    // its owner only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int error =
        TemporaryFile::replace(QFile::encodeName(path).toStdString(), content.toStdString(), 0600);
    if (error != 0) {
        LOG_WARN << "The user settings file" << path << "was not written:" << FileWriter::cause(error);
        if (diskFull != nullptr) {
            *diskFull = error == ENOSPC || error == EDQUOT;
        }
        return false;
    }
    return true;
}
