#include "foundation/StagedIniFile.h"

#include <QDir>
#include <QFile>

namespace {

std::string temporaryFolder()
{
    return QFile::encodeName(QDir::tempPath()).toStdString();
}

} // namespace

StagedIniFile::StagedIniFile(const QByteArray& content, const QString& name)
    : m_folder(temporaryFolder()),
      m_path(QFile::decodeName(QByteArray::fromStdString(m_folder.path())) + QLatin1Char('/') + name)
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

int StagedIniFile::removeLeftovers()
{
    return StagingFolder::removeLeftovers(temporaryFolder());
}
