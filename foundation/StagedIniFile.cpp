#include "foundation/StagedIniFile.h"

#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

namespace {

std::string temporaryFolder()
{
    return QFile::encodeName(QDir::tempPath()).toStdString();
}

} // namespace

StagedIniFile::StagedIniFile(const QByteArray& content, const QString& name)
    : m_folder(temporaryFolder()),
      m_path(QFile::decodeName(QByteArray::fromStdString(m_folder.path())) + QLatin1Char('/') + name),
      m_size(content.size())
{
    QFile file(m_path);
    m_valid = m_folder.isValid() && file.open(QIODevice::WriteOnly) &&
              file.write(content) == content.size() && file.flush();
}

bool StagedIniFile::read(QByteArray& content) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    content = file.readAll();
    return true;
}

bool StagedIniFile::lacksRoom() const
{
    const std::string folder = m_folder.isValid() ? m_folder.path() : temporaryFolder();
    struct statvfs disk = {};
    if (::statvfs(folder.c_str(), &disk) != 0) {
        return false;
    }
    // A file system that counts no files (f_files 0) has no limit on them.
    const bool noFileLeft = disk.f_files > 0 && disk.f_favail == 0;
    // The copy and one block more: what a rewrite of it takes at least.
    const auto needed = static_cast<unsigned long long>(m_size) + disk.f_frsize;
    return noFileLeft || static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < needed;
}

int StagedIniFile::removeLeftovers()
{
    return StagingFolder::removeLeftovers(temporaryFolder());
}
