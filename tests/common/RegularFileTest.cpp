#include "common/RegularFile.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Links = RegularFile::Links;
using Status = RegularFile::Status;

class RegularFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "keystead-regular-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
    }

    fs::path folder;
};

struct Outcome
{
    Status status;
    std::string content;
    std::string reason;
};

Outcome readWith(const std::string& path, Links links, std::size_t limit = 1024)
{
    RegularFile file(path, links);
    std::string content;
    file.readAll(content, limit);
    return {file.status(), content, file.reason()};
}

} // namespace

// What lies at a path, and what a reader gets of it: a regular file (or a link to one) is read; a
// FIFO, a device or a socket is refused at once, without waiting for a writer or reading forever;
// a folder, nothing and a file over the bound are refused with their reasons.
TEST_F(RegularFileTest, TakesOnlyRegularFilesWithinTheBound)
{
    write("file", "content");
    write("at-the-bound", std::string(1024, 'x'));
    write("over-the-bound", std::string(1025, 'x'));
    fs::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
    fs::create_symlink("/dev/zero", folder / "link-to-zero");
    fs::create_symlink("file", folder / "link-to-file");
    fs::create_symlink("nothing", folder / "link-to-nothing");
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(unixSocket, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const struct
    {
        const char* name;
        Links links;
        Status status;
        std::string content;
        std::string reason;
    } cases[] = {
        {"file", Links::Follow, Status::Open, "content", ""},
        {"file", Links::Refuse, Status::Open, "content", ""},
        {"at-the-bound", Links::Follow, Status::Open, std::string(1024, 'x'), ""},
        {"over-the-bound", Links::Follow, Status::TooLarge, "", "larger than 1 KiB"},
        {"missing", Links::Follow, Status::Missing, "", "No such file or directory"},
        {"folder", Links::Follow, Status::Folder, "", "a folder, not a file"},
        {"fifo", Links::Follow, Status::NotRegular, "", "a FIFO, not a regular file"},
        {"link-to-fifo", Links::Follow, Status::NotRegular, "", "a FIFO, not a regular file"},
        {"link-to-zero", Links::Follow, Status::NotRegular, "", "a character device, not a regular file"},
        {"link-to-zero", Links::FollowOwn, Status::NotRegular, "", "a character device, not a regular file"},
        {"socket", Links::Follow, Status::NotRegular, "", "a socket, not a regular file"},
        {"link-to-file", Links::Follow, Status::Open, "content", ""},
        {"link-to-file", Links::FollowOwn, Status::Open, "content", ""},
        {"link-to-file", Links::Refuse, Status::LinkRefused, "", "a symbolic link, not followed here"},
        {"link-to-nothing", Links::Follow, Status::Missing, "", "No such file or directory"},
        {"link-to-nothing", Links::FollowOwn, Status::Missing, "", "No such file or directory"},
        {"link-to-nothing", Links::Refuse, Status::LinkRefused, "", "a symbolic link, not followed here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.links)));
        const Outcome outcome = readWith(path(c.name), c.links);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.content, c.content);
        EXPECT_EQ(outcome.reason, c.reason);
    }
    ::close(unixSocket);
}

// The descriptor a reader gets blocks as usual again: no read of a regular file ends early with
// EAGAIN.
TEST_F(RegularFileTest, TheOpenedFileIsNoLongerNonBlocking)
{
    write("file", "content");
    RegularFile file(path("file"), Links::Follow);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(::fcntl(file.descriptor().get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(S_ISREG(file.info().st_mode));
    EXPECT_EQ(file.info().st_size, 7);
}

// Another user's link in a folder that everyone may write is not followed under the kernel's rule,
// whether it leads to a file or nowhere; the user's own link there is.
TEST_F(RegularFileTest, AnotherUsersLinkInASharedFolderIsNotFollowedUnderTheKernelsRule)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "links of another user need the right to give files away";
    }
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    write("victim", "the victim's");
    const std::string planted = (shared / "planted").string();
    const std::string plantedNowhere = (shared / "planted-nowhere").string();
    const std::string own = (shared / "own").string();
    fs::create_symlink(folder / "victim", planted);
    fs::create_symlink(folder / "nothing", plantedNowhere);
    fs::create_symlink(folder / "victim", own);
    for (const std::string& link : {planted, plantedNowhere}) {
        ASSERT_EQ(
            ::lchown(link.c_str(), KeysteadTest::Unprivileged::user(), KeysteadTest::Unprivileged::group()),
            0);
    }

    const std::string refused =
        "a symbolic link of another user in a folder that everyone may write, not followed";
    EXPECT_EQ(readWith(planted, Links::FollowOwn).status, Status::LinkRefused);
    EXPECT_EQ(readWith(planted, Links::FollowOwn).reason, refused);
    EXPECT_EQ(readWith(plantedNowhere, Links::FollowOwn).status, Status::LinkRefused);
    EXPECT_EQ(readWith(own, Links::FollowOwn).content, "the victim's");
    EXPECT_EQ(readWith(planted, Links::Follow).content, "the victim's");
}

// A file without read rights for anyone: its owner, when the test runs without privileges, is
// refused as anyone else; as root the read runs as an unprivileged user, root reading any file.
TEST_F(RegularFileTest, AFileTheUserMayNotReadGivesTheSystemsReason)
{
    write("private", "secret");
    const std::string name = path("private");
    fs::permissions(name, fs::perms::owner_write);
    fs::permissions(folder, fs::perms::all);
    const int result = KeysteadTest::Unprivileged::run([&] {
        RegularFile file(name, Links::Follow);
        return file.status() == Status::Unreadable && file.error() == EACCES &&
                       file.reason() == "Permission denied"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
}

// A reader that keeps what it read before learns whether the file still holds it, with nothing
// copied when it does; otherwise it gets the file's bytes, or the reason it cannot have them, as
// readAll gives them.
TEST_F(RegularFileTest, AFileThatHoldsTheKnownBytesIsOnlyComparedWithThem)
{
    struct Case
    {
        const char* name;
        std::string content;
        Status status;
        bool unchanged;
    };
    const std::string known = "known bytes";
    const std::string large(100000, 'k');
    const Case cases[] = {
        {"the same bytes", known, Status::Open, true},
        {"as many other bytes", "other bytes", Status::Open, false},
        {"the bytes with one more", known + "!", Status::Open, false},
        {"fewer bytes", "known", Status::Open, false},
        {"empty", "", Status::Open, false},
        {"the same bytes over many reads", large, Status::Open, true},
        {"the last of many reads another", large.substr(0, large.size() - 1) + "x", Status::Open, false},
        {"over the bound", std::string(1025, 'x'), Status::TooLarge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("file", c.content);
        const std::string& before = c.content.size() == large.size() ? large : known;
        RegularFile file(path("file"), Links::Follow);
        std::string content = "left over";
        bool unchanged = !c.unchanged;
        const bool read = file.readAllUnless(before, content, c.content.size() == large.size() ? large.size() : 1024,
                                             unchanged);
        EXPECT_EQ(read, c.status == Status::Open);
        EXPECT_EQ(file.status(), c.status);
        EXPECT_EQ(unchanged, c.unchanged);
        EXPECT_EQ(content, c.unchanged || !read ? std::string() : c.content);
    }

    RegularFile missing(path("nothing"), Links::Follow);
    std::string content;
    bool unchanged = true;
    EXPECT_FALSE(missing.readAllUnless(known, content, 1024, unchanged));
    EXPECT_EQ(missing.status(), Status::Missing);
    EXPECT_FALSE(unchanged);
}

TEST(RegularFileSizeText, NamesWholeUnits)
{
    EXPECT_EQ(sizeText(1u << 20), "1 MiB");
    EXPECT_EQ(sizeText(16u << 20), "16 MiB");
    EXPECT_EQ(sizeText(64u << 10), "64 KiB");
    EXPECT_EQ(sizeText(1536), "1536 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
}
