#include "tests/support/FolderOnSmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KeysteadTest {

namespace {

// Copies the regular files of one folder into another (no subfolders: the installation's folders
// that tests move hold none that matter to them).
bool copyFiles(const QString& from, const QString& to)
{
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const QString target = to + QLatin1Char('/') + file.fileName();
        QFile::remove(target);
        if (!QFile::copy(file.filePath(), target)) {
            return false;
        }
    }
    return true;
}

} // namespace

FolderOnSmallDisk::FolderOnSmallDisk(const QString& folder) : m_folder(QDir::cleanPath(folder))
{
    if (!m_disk.available()) {
        return;
    }
    const QString onDisk = QString::fromStdString(m_disk.path());
    m_moved = QDir().mkpath(m_folder) && copyFiles(m_folder, onDisk) && QDir(m_folder).removeRecursively() &&
              QFile::link(onDisk, m_folder);
}

FolderOnSmallDisk::~FolderOnSmallDisk()
{
    if (!m_disk.available() || !QFileInfo(m_folder).isSymLink()) {
        return;
    }
    m_disk.empty();
    // The link goes before the disk it leads to.
    QFile::remove(m_folder);
    QDir().mkpath(m_folder);
    copyFiles(QString::fromStdString(m_disk.path()), m_folder);
}

} // namespace KeysteadTest
