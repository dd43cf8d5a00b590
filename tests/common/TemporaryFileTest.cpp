#include "common/TemporaryFile.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TemporaryFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "keystead-common-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string contentOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static mode_t modeOf(const fs::path& path)
    {
        struct stat info = {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // Only the named files, so no temporary file was left behind.
    size_t entries() const { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); }

    fs::path folder;
};

TEST_F(TemporaryFileTest, ReplacesTheTargetWholeWithTheGivenModeAndLeavesNothingElse)
{
    const fs::path target = folder / "target";
    ASSERT_EQ(TemporaryFile::replace(target, "old", 0644), 0);
    EXPECT_EQ(modeOf(target), 0644u);

    ASSERT_EQ(TemporaryFile::replace(target, "new content", TemporaryFile::modeOf(target, 0600)), 0);
    EXPECT_EQ(contentOf(target), "new content");
    EXPECT_EQ(modeOf(target), 0644u) << "the replacement keeps the old file's rights";
    EXPECT_EQ(TemporaryFile::modeOf(folder / "missing", 0600), 0600u);

    ASSERT_EQ(TemporaryFile::replace(folder / "secret", "key", 0600), 0);
    EXPECT_EQ(modeOf(folder / "secret"), 0600u);
    EXPECT_EQ(entries(), 2u);
}

// A replaced file keeps its own rights; a link at the name is what a rename replaces, so the rights
// of the file it leads to are never taken over.
TEST_F(TemporaryFileTest, TheModeOfANameThatIsALinkIsTheFallback)
{
    ASSERT_EQ(TemporaryFile::replace(folder / "public", "text", 0644), 0);
    fs::create_symlink(folder / "public", folder / "private");
    EXPECT_EQ(TemporaryFile::modeOf(folder / "public", 0600), 0644u);
    EXPECT_EQ(TemporaryFile::modeOf(folder / "private", 0600), 0600u);
}

TEST_F(TemporaryFileTest, AFailedReplacementLeavesTheTargetAsItWasAndGivesTheReason)
{
    // A folder in the target's place cannot be replaced by a file.
    const fs::path occupied = folder / "occupied";
    fs::create_directory(occupied);
    fs::create_directory(occupied / "inside");
    EXPECT_NE(TemporaryFile::replace(occupied, "text", 0600), 0);
    EXPECT_TRUE(fs::is_directory(occupied / "inside"));
    EXPECT_EQ(entries(), 1u);

    EXPECT_EQ(TemporaryFile::replace(folder / "no-such-folder" / "target", "text", 0600), ENOENT);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TemporaryFileTest, LinkingInNeverReplacesAnExistingTarget)
{
    const fs::path target = folder / "key";
    {
        TemporaryFile first(target);
        ASSERT_TRUE(first.write("first", 5, 0600));
        EXPECT_TRUE(first.linkAsTarget());
    }
    {
        TemporaryFile second(target);
        ASSERT_TRUE(second.write("second", 6, 0600));
        EXPECT_FALSE(second.linkAsTarget());
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(contentOf(target), "first");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entries(), 1u);
}

namespace {

// Both routes: a file without a name where the file system has them (the temporary folder does), and
// the hidden named file beside the target.
class TemporaryFileRoutes : public TemporaryFileTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        TemporaryFileTest::SetUp();
        TemporaryFile::setUnnamedFilesAllowed(GetParam());
    }
    void TearDown() override
    {
        TemporaryFile::setUnnamedFilesAllowed(true);
        TemporaryFileTest::TearDown();
    }

    // A writer killed once its whole content is written, before it takes the target's place.
    void killedWriter(const fs::path& target, const std::string& content)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TemporaryFile file(target);
            if (file.write(content.data(), content.size(), 0600)) {
                ::raise(SIGKILL);
            }
            std::_Exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

} // namespace

// A kill while a file is written leaves no copy of its content behind for good: without a name it
// never had one; a hidden named copy is removed by the next write of the same target. The target
// keeps its old content until then, and files that only look alike are left alone.
TEST_P(TemporaryFileRoutes, AKilledWriterLeavesNoCopyBehind)
{
    const fs::path target = folder / "export.p12";
    ASSERT_EQ(TemporaryFile::replace(target, "old", 0600), 0);
    std::ofstream(folder / "export.p12.backup") << "the user's";
    std::ofstream(folder / "export.p12.abc123") << "the user's";
    std::ofstream(folder / ".export.p12.keystead-mine") << "the user's";

    killedWriter(target, "secret content of the killed write");
    EXPECT_EQ(contentOf(target), "old");
    const std::vector<std::string> afterKill = names();
    EXPECT_EQ(afterKill.size(), GetParam() ? 4u : 5u);

    ASSERT_EQ(TemporaryFile::replace(target, "new", 0600), 0);
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{".export.p12.keystead-mine", "export.p12", "export.p12.abc123",
                                                 "export.p12.backup"}));
}

// A writer at work keeps its file: another writer of the same target does not take it for a
// leftover, and both finish whole.
TEST_P(TemporaryFileRoutes, AWriterAtWorkKeepsItsFile)
{
    const fs::path target = folder / "hive.reg";
    TemporaryFile first(target);
    ASSERT_TRUE(first.isOpen());
    ASSERT_EQ(TemporaryFile::replace(target, "second", 0644), 0);
    ASSERT_TRUE(first.write("first", 5, 0644));
    ASSERT_TRUE(first.replaceTarget());
    EXPECT_EQ(contentOf(target), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"hive.reg"});
}

// Linking in a new file works the same on both routes and leaves nothing else.
TEST_P(TemporaryFileRoutes, CreatesOnlyWhereNoFileIs)
{
    const fs::path target = folder / "new.p12";
    ASSERT_EQ(TemporaryFile::create(target, "first", 0600), 0);
    EXPECT_EQ(TemporaryFile::create(target, "second", 0600), EEXIST);
    EXPECT_EQ(contentOf(target), "first");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"new.p12"});
    EXPECT_EQ(TemporaryFile::create(folder / "missing" / "x", "text", 0600), ENOENT);
}

// On a full disk (no room at all, or less than the content needs) the write fails with the
// system's reason, the old file stays whole, and nothing else is left.
TEST_P(TemporaryFileRoutes, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    const std::string target = disk.filePath("dump.tkn");
    ASSERT_EQ(TemporaryFile::replace(target, "the good old dump", 0600), 0);
    const std::string content(64 * 1024, 'x');
    for (const std::size_t room : {std::size_t(0), std::size_t(8192)}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.fill(room));
        EXPECT_EQ(TemporaryFile::replace(target, content, 0600), ENOSPC);
        EXPECT_EQ(TemporaryFile::create(disk.filePath("new.p12"), content, 0600), ENOSPC);
        EXPECT_EQ(contentOf(target), "the good old dump");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(disk.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"dump.tkn", "filler"}));
        disk.empty();
    }
    ASSERT_EQ(TemporaryFile::replace(target, content, 0600), 0);
    EXPECT_EQ(contentOf(target), content);
}

// A file written in place (its folder takes no new file from the user) on a full disk: the room
// for the whole content is asked for before a byte is written, without changing the file's size,
// so the old content stays as it was, with no tail of zeros. On ext4 a reservation that runs out of
// room part way keeps what it got, and without that care also the length it reached.
TEST_F(TemporaryFileTest, AFullDiskLeavesAFileWrittenInPlaceAsItWas)
{
    KeysteadTest::SmallFileSystem disk(1024 * 1024, KeysteadTest::SmallFileSystem::Kind::Ext4);
    if (!disk.available()) {
        GTEST_SKIP() << disk.whyUnavailable();
    }
    const std::string shared = disk.filePath("shared");
    const std::string target = shared + "/report.txt";
    const std::string old = "the good old report";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(TemporaryFile::replace(target, old, 0644), 0);
    ASSERT_TRUE(KeysteadTest::Unprivileged::own(target.c_str()));
    ASSERT_EQ(::chmod(shared.c_str(), 0555), 0);
    struct stat before = {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    // The write's errno when it went in place; 255 when it took another route.
    const auto writeInPlace = [&target](const std::string& content) {
        return KeysteadTest::Unprivileged::run([&] {
            bool inPlace = false;
            const int error = TemporaryFile::replaceOrOverwrite(target, content, 0644, inPlace);
            return inPlace ? error : 255;
        });
    };
    const std::string content(64 * 1024, 'x');
    for (const std::size_t room : {std::size_t(0), std::size_t(8192), std::size_t(32768)}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.fill(room));
        EXPECT_EQ(writeInPlace(content), ENOSPC);
        // Compared by length first: a tail of zeros would fill the report.
        const std::string now = contentOf(target);
        EXPECT_EQ(now.size(), old.size());
        EXPECT_TRUE(now == old) << now.substr(0, 40);
        disk.empty();
    }

    // With room, the same write goes through, into the same file.
    EXPECT_EQ(writeInPlace(content), 0);
    EXPECT_EQ(contentOf(target), content);
    struct stat after = {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Routes, TemporaryFileRoutes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Unnamed") : std::string("Named"); });

TEST(NewFileModeTest, IsReadWriteLessTheUmask)
{
    const mode_t previous = ::umask(027);
    EXPECT_EQ(TemporaryFile::newFileMode(), 0640u);
    ::umask(previous);
    EXPECT_EQ(TemporaryFile::newFileMode(), 0666u & ~previous);
}

TEST(FolderOfTest, NamesTheFolderOfAPath)
{
    EXPECT_EQ(folderOf("/a/b/c"), "/a/b");
    EXPECT_EQ(folderOf("/c"), "/");
    EXPECT_EQ(folderOf("c"), ".");
    EXPECT_EQ(folderOf("a/c"), "a");
}

} // namespace
