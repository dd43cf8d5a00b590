#include "foundation/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A replacement keeps the rights the user gave the old file, writes through a link to the file it
// leads to (the link stays), and a failure names the system's reason.
TEST(FileWriterTest, ReplacesWhatTheUserChoseAndSaysWhyItCouldNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath("report.txt");
    ASSERT_EQ(FileWriter::replace(report, "old", 0640), 0);
    ASSERT_EQ(FileWriter::replaceKeepingMode(report, "new"), 0);
    EXPECT_EQ(contentOf(report), "new");
    EXPECT_EQ(QFile::permissions(report),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                  QFileDevice::ReadGroup);

    const QString link = folder.filePath("latest.txt");
    ASSERT_TRUE(QFile::link(report, link));
    ASSERT_EQ(FileWriter::replaceKeepingMode(link, "through the link"), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(report), "through the link");

    EXPECT_EQ(FileWriter::create(report, "again", 0600), EEXIST);
    EXPECT_EQ(contentOf(report), "through the link");
    const QString missing = folder.filePath("missing/report.txt");
    const int error = FileWriter::replaceKeepingMode(missing, "text");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(FileWriter::failureDetails(missing, error), "\r\n\r\n" + missing + "\r\nNo such file or directory");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}
