#include "foundation/StagedIniFile.h"

#include <QFile>

StagedIniFile::StagedIniFile(const QByteArray& content, const QString& name) : m_path(m_folder.filePath(name))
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
