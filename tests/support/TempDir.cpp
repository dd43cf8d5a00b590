/*
 * A temporary test folder built on QTemporaryDir. writeFile makes the parent folders, then writes
 * the file, and records any failure without stopping the test; it returns the path either way.
 * readFile gives an empty array when the file cannot be opened.
 */
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace KeysteadTest {

// QTemporaryDir replaces the XXXXXX with characters that make the name unique.
TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/keystead-test-XXXXXX"))
{
    EXPECT_TRUE(m_dir.isValid()) << qPrintable(m_dir.errorString());
}

QString TempDir::writeFile(const QString& relativePath, const QByteArray& content) const
{
    const QString path = filePath(relativePath);
    const bool folderMade = QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(folderMade) << qPrintable(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << qPrintable(path) << ": " << qPrintable(file.errorString());
        return path;
    }
    // A short write is reported here too, not just a failed open.
    EXPECT_EQ(file.write(content), content.size()) << qPrintable(path);
    return path;
}

QByteArray TempDir::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

} // namespace KeysteadTest
