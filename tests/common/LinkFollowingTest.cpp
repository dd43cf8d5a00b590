#include "common/LinkFollowing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct stat withOwner(uid_t owner, mode_t mode)
{
    struct stat info = {};
    info.st_uid = owner;
    info.st_mode = mode;
    return info;
}

// The kernel's rule for links in shared folders, case by case: only a sticky folder that anyone may
// write is shared; there the link must be the follower's or the folder owner's.
TEST(LinkFollowingTest, FollowsALinkInASharedFolderOnlyWhenItIsTheUsersOrTheFolderOwners)
{
    const uid_t me = ::geteuid();
    const uid_t other = me + 1000;
    const uid_t third = me + 2000;
    const struct
    {
        const char* name;
        uid_t linkOwner;
        uid_t folderOwner;
        mode_t folderMode;
        bool followed;
    } cases[] = {
        {"another's link in a folder of one's own", other, me, S_IFDIR | 0755, true},
        {"another's link in a sticky folder only its owner writes", other, third, S_IFDIR | 01755, true},
        {"another's link in a folder anyone writes, not sticky", other, third, S_IFDIR | 0777, true},
        {"one's own link in /tmp", me, third, S_IFDIR | 01777, true},
        {"the folder owner's link in a shared sticky folder", other, other, S_IFDIR | 01777, true},
        {"another's link in /tmp", other, third, S_IFDIR | 01777, false},
        {"another's link in a folder of one's own that anyone writes", other, me, S_IFDIR | 01777, false},
        {"another's link in a sticky folder that others may write", other, third, S_IFDIR | 01773, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            mayFollowLink(withOwner(c.linkOwner, S_IFLNK | 0777), withOwner(c.folderOwner, c.folderMode)),
            c.followed);
    }
}

class LinkFollowingFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "keystead-links-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// Names that are no link are the file; links lead on, relative ones from their own folder, to the
// end of the chain, whether or not a file is there; a loop ends.
TEST_F(LinkFollowingFiles, FollowsTheUsersLinksToTheEnd)
{
    fs::create_directory(folder / "sub");
    fs::create_symlink("sub/second", folder / "first");
    fs::create_symlink("../target", folder / "sub" / "second");
    fs::create_symlink(folder / "loop", folder / "loop");
    std::string file;
    EXPECT_EQ(followOwnLinks((folder / "plain").string(), file), 0);
    EXPECT_EQ(file, (folder / "plain").string());
    EXPECT_EQ(followOwnLinks((folder / "first").string(), file), 0);
    EXPECT_EQ(fs::weakly_canonical(file), folder / "target");
    EXPECT_EQ(followOwnLinks((folder / "loop").string(), file), ELOOP);
}

} // namespace
