#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace KeysteadTest {

// A fresh folder under the system's temporary location, removed with everything in it when the
// object goes. Tests put every file they make in one of these.
class TempDir
{
public:
    TempDir();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relativePath) const { return m_dir.filePath(relativePath); }

    // Writes the file (making its folders) and returns its absolute path; fails the test on error.
    QString writeFile(const QString& relativePath, const QByteArray& content) const;

    // The file's bytes, or an empty array when it cannot be read.
    static QByteArray readFile(const QString& path);

private:
    QTemporaryDir m_dir;
};

} // namespace KeysteadTest
