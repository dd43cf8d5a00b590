#include "foundation/FileWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

using KeysteadTest::Unprivileged;

ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void writeFile(const QString& path, const QByteArray& content, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A folder that the user may pass through and read, as the unprivileged user reaches it.
QString reachableFolder(const QTemporaryDir& root, const char* name)
{
    const QString folder = root.filePath(QLatin1String(name));
    EXPECT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    return folder;
}

} // namespace

// A file the user may write in a folder that takes no new file from them (a shared report file) is
// written in place, and the log says so; what the user may not write stays as it was, with the
// system's reason. In a folder the user may write, the file is replaced whole as always.
TEST(FileWriterTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());

    const QString shared = reachableFolder(root, "shared");
    const QString report = shared + "/report.txt";
    const QString key = shared + "/key.pem";
    const QString locked = shared + "/locked.txt";
    writeFile(report, "the old report, longer than the new one", 0644);
    const QString privateKey = shared + "/private.pem";
    writeFile(key, "old key", 0644);
    writeFile(privateKey, "old private key", 0600);
    writeFile(locked, "not the user's to write", 0444);
    for (const QString& own : {report, key, privateKey}) {
        ASSERT_TRUE(Unprivileged::own(QFile::encodeName(own).constData()));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0555), 0);
    const ino_t reportFile = inodeOf(report);

    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replaceKeepingMode(report, "the new report"); }), 0);
    EXPECT_EQ(contentOf(report), "the new report");
    EXPECT_EQ(inodeOf(report), reportFile);
    EXPECT_EQ(modeOf(report), 0644u);
    EXPECT_TRUE(log.text().contains("the file was written in place instead of being replaced whole"))
        << log.text().toStdString();

    // A secret goes in place only into a file that was the user's alone: whoever opened a file that
    // others may read keeps reading it after its rights are taken away.
    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replace(key, "new key", 0600); }), EACCES);
    EXPECT_EQ(contentOf(key), "old key");
    EXPECT_EQ(modeOf(key), 0644u);
    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replace(privateKey, "new private key", 0600); }), 0);
    EXPECT_EQ(contentOf(privateKey), "new private key");
    EXPECT_EQ(modeOf(privateKey), 0600u);

    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replaceKeepingMode(locked, "changed"); }), EACCES);
    EXPECT_EQ(contentOf(locked), "not the user's to write");
    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replaceKeepingMode(shared + "/new.txt", "new"); }),
              EACCES);
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4);

    // The honest neighbour: the user's own folder takes the new file, which replaces the old whole.
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    const QString own = reachableFolder(root, "own");
    ASSERT_TRUE(Unprivileged::own(QFile::encodeName(own).constData()));
    const QString draft = own + "/draft.txt";
    writeFile(draft, "old draft", 0640);
    ASSERT_TRUE(Unprivileged::own(QFile::encodeName(draft).constData()));
    const ino_t draftFile = inodeOf(draft);
    const QByteArray logBefore = log.text();
    EXPECT_EQ(Unprivileged::run([&] { return FileWriter::replaceKeepingMode(draft, "new draft"); }), 0);
    EXPECT_EQ(contentOf(draft), "new draft");
    EXPECT_NE(inodeOf(draft), draftFile);
    EXPECT_EQ(modeOf(draft), 0640u);
    EXPECT_EQ(log.text(), logBefore);
}

// A link chosen as the name has the file it leads to written, also when that file is not there
// yet; in a shared sticky folder (/tmp) only a link of the user's own or of the folder's owner is
// followed, as the kernel follows links there, so a link planted by someone else sends nothing into
// the file of their choosing.
TEST(FileWriterTest, LinksAreFollowedWhereTheKernelWouldFollowThem)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString reports = root.filePath("reports");
    ASSERT_TRUE(QDir().mkpath(reports));

    const QString dangling = root.filePath("latest.txt");
    ASSERT_TRUE(QFile::link("reports/2024.txt", dangling));
    ASSERT_EQ(FileWriter::replace(dangling, "this year's", 0644), 0);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(contentOf(reports + "/2024.txt"), "this year's");
    EXPECT_EQ(FileWriter::create(root.filePath("next.txt"), "x", 0600), 0);
    ASSERT_TRUE(QFile::link("reports/2025.txt", root.filePath("planned.txt")));
    EXPECT_EQ(FileWriter::create(root.filePath("planned.txt"), "next year's", 0600), 0);
    EXPECT_EQ(contentOf(reports + "/2025.txt"), "next year's");

    const QString drop = root.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(drop));
    ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 01777), 0);
    const QString victim = root.filePath("victim.txt");
    writeFile(victim, "the victim's", 0644);

    // The user's own link in the shared folder: followed.
    const QString mine = drop + "/mine.txt";
    ASSERT_TRUE(QFile::link(victim, mine));
    ASSERT_EQ(FileWriter::replaceKeepingMode(mine, "mine to write"), 0);
    EXPECT_EQ(contentOf(victim), "mine to write");
    writeFile(victim, "the victim's", 0644);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "links of another user need the right to give files away";
    }
    // Another user's link in a folder the user owns: not followed, and not replaced either.
    const QString planted = drop + "/planted.txt";
    ASSERT_TRUE(QFile::link(victim, planted));
    ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), Unprivileged::user(), Unprivileged::group()),
              0);
    EXPECT_EQ(FileWriter::replaceKeepingMode(planted, "sent elsewhere"), EACCES);
    EXPECT_EQ(FileWriter::replace(planted, "sent elsewhere", 0600), EACCES);
    EXPECT_EQ(FileWriter::create(planted, "sent elsewhere", 0600), EACCES);
    EXPECT_EQ(contentOf(victim), "the victim's");
    EXPECT_TRUE(QFileInfo(planted).isSymLink());

    // The folder's owner's link: followed, as the kernel follows it.
    ASSERT_EQ(::chown(QFile::encodeName(drop).constData(), Unprivileged::user(), Unprivileged::group()), 0);
    ASSERT_EQ(FileWriter::replaceKeepingMode(planted, "the owner's link"), 0);
    EXPECT_EQ(contentOf(victim), "the owner's link");
}
