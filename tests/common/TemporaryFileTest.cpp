#include "common/TemporaryFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

TEST(FolderOfTest, NamesTheFolderOfAPath)
{
    EXPECT_EQ(folderOf("/a/b/c"), "/a/b");
    EXPECT_EQ(folderOf("/c"), "/");
    EXPECT_EQ(folderOf("c"), ".");
    EXPECT_EQ(folderOf("a/c"), "a");
}

} // namespace
