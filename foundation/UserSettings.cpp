#include "foundation/UserSettings.h"

#include "common/FileDescriptor.h"
#include "common/TemporaryFile.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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
    const QByteArray name = QFile::encodeName(path);
    const FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return true;
        }
        if (errno == ELOOP) {
            reportLink(path);
        }
        return false;
    }
    struct stat info = {};
    std::string text;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !fd.readAll(text, MaxSettingsFileSize)) {
        return false;
    }
    exists = true;
    content = QByteArray::fromStdString(text);
    return true;
}

// A private copy of the file's text for QSettings to read and change. QSettings on the file itself
// would follow a link at its name, and it keeps what it read under the file's name, so that a
// replacement of the same size within the same millisecond would go unseen.
class StagedCopy
{
public:
    explicit StagedCopy(const QByteArray& content) : m_path(m_folder.filePath(QStringLiteral("ksuconf.ini")))
    {
        QFile file(m_path);
        m_valid = m_folder.isValid() && file.open(QIODevice::WriteOnly) &&
                  file.write(content) == content.size() && file.flush();
    }

    bool isValid() const { return m_valid; }
    const QString& path() const { return m_path; }
    bool read(QByteArray& content) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        content = file.readAll();
        return true;
    }

private:
    const QTemporaryDir m_folder;
    const QString m_path;
    bool m_valid = false;
};

} // namespace

QString getUserSetting(const QString& key)
{
    const QString path = getUserSettingsFilePath();
    QByteArray content;
    bool exists = false;
    if (!readSettingsFile(path, content, exists) || !exists) {
        return {};
    }
    const StagedCopy copy(content);
    return copy.isValid() ? settingText(QSettings(copy.path(), QSettings::IniFormat).value(key)) : QString();
}

bool setUserSetting(const QString& key, const QString& value)
{
    const QString path = getUserSettingsFilePath();
    QByteArray content;
    bool exists = false;
    if (!readSettingsFile(path, content, exists)) {
        return false;
    }
    const StagedCopy copy(content);
    if (!copy.isValid()) {
        return false;
    }
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return false;
        }
    }
    if (!copy.read(content)) {
        return false;
    }
    // The file takes the new text whole, through a rename over its name that never follows a link
    // planted there meanwhile. It holds the proxy credentials (the password protected): readable by
    // its owner only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int error =
        TemporaryFile::replace(QFile::encodeName(path).toStdString(), content.toStdString(), 0600);
    if (error != 0) {
        LOG_WARN << "The user settings file" << path << "was not written:" << FileWriter::cause(error);
        return false;
    }
    return true;
}
