// The kill points the save tests rely on: a run held at each system call must see every state a
// kill can leave, or those tests would pass over a save that leaves a mix; and a save that writes
// the file in place, where a kill inside one write leaves a mix no call boundary shows, must be
// told apart from one that brings the new file in whole.
#include "tests/support/KillPoints.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using KeysteadTest::KillPoints;

namespace {

const std::string Old = "old settings, whole\n";
const std::string New = "new settings, whole\n";

class KillPointsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/killpoints-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        m_file = m_folder + "/settings";
    }

    void TearDown() override
    {
        ::unlink(m_file.c_str());
        ::unlink((m_file + ".new").c_str());
        ::rmdir(m_folder.c_str());
    }

    std::string read() const
    {
        std::string text;
        if (FILE* file = std::fopen(m_file.c_str(), "rb")) {
            char buffer[256];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                text.append(buffer, got);
            }
            std::fclose(file);
        }
        return text;
    }

    void reset() const
    {
        ::unlink((m_file + ".new").c_str());
        writeIn(m_file, Old, 1);
    }

    // Writes `text` over `path` in `pieces` calls.
    static bool writeIn(const std::string& path, const std::string& text, std::size_t pieces)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        const std::size_t piece = text.size() / pieces + 1;
        bool written = true;
        for (std::size_t at = 0; at < text.size() && written; at += piece) {
            const std::size_t size = std::min(piece, text.size() - at);
            written = ::write(fd, text.data() + at, size) == static_cast<ssize_t>(size);
        }
        return ::close(fd) == 0 && written;
    }

    // Overwrites the existing file in place as a careful in-place save does: every byte in one
    // write, the rest cut off, synced.
    static bool overwriteInPlace(const std::string& path, const std::string& text)
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) {
            return false;
        }
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                             ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
        return ::close(fd) == 0 && written;
    }

    // Writes the existing file, of the text's size, through a shared mapping of it.
    static bool writeThroughAMapping(const std::string& path, const std::string& text)
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0) {
            return false;
        }
        void* mapped = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        const bool mappedOk = mapped != MAP_FAILED;
        if (mappedOk) {
            std::memcpy(mapped, text.data(), text.size());
            ::munmap(mapped, text.size());
        }
        return ::close(fd) == 0 && mappedOk;
    }

    // A new file beside the target, renamed over it.
    bool saveThroughARename() const
    {
        const std::string next = m_file + ".new";
        return writeIn(next, New, 2) && ::rename(next.c_str(), m_file.c_str()) == 0;
    }

    KillPoints::States everyPoint(const std::function<bool()>& save) const
    {
        return KillPoints::everyPoint([this] { reset(); }, [save] { return save() ? 0 : 1; },
                                      [this] { return read(); }, {m_file});
    }

    std::string m_folder;
    std::string m_file;
};

} // namespace

// A save in place, in two writes, leaves an empty file and half of the new text at two of its calls:
// the run held at each call sees both, and a real kill there leaves the same.
TEST_F(KillPointsTest, ASaveInPlaceShowsEachMixItLeaves)
{
    const auto states = everyPoint([this] { return writeIn(m_file, New, 2); });
    if (states.outcome == KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "a child cannot be traced here: " << states.reason;
    }
    EXPECT_EQ(states.result, 0);
    EXPECT_EQ(states.finished, New);
    std::vector<std::string> held;
    for (const auto& [step, state] : states.held) {
        held.push_back(state);
    }
    const std::string half = New.substr(0, New.size() / 2 + 1);
    EXPECT_EQ(held, (std::vector<std::string>{Old, "", half, New}));
    std::vector<std::string> killed;
    for (const auto& [step, state] : states.killed) {
        killed.push_back(state);
    }
    EXPECT_NE(std::find(killed.begin(), killed.end(), ""), killed.end());
    EXPECT_NE(std::find(killed.begin(), killed.end(), half), killed.end());
    for (const std::string& state : killed) {
        EXPECT_NE(std::find(held.begin(), held.end(), state), held.end()) << state;
    }
    // The file kept its inode through the writes.
    EXPECT_NE(states.inPlace.find("held at system call"), std::string::npos) << states.inPlace;
    EXPECT_NE(states.inPlace.find("killed at system call"), std::string::npos) << states.inPlace;
}

// A save through a new file and a rename leaves the old text or the new one at every call, and
// never changes a file in place.
TEST_F(KillPointsTest, ASaveThroughARenameShowsOnlyTheOldAndTheNew)
{
    const auto states = everyPoint([this] { return saveThroughARename(); });
    if (states.outcome == KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "a child cannot be traced here: " << states.reason;
    }
    EXPECT_EQ(states.result, 0);
    ASSERT_EQ(states.held.size(), 2u);
    EXPECT_EQ(states.held[0].second, Old);
    EXPECT_EQ(states.held[1].second, New);
    // Killed at the first call, on both sides of the rename and at the last call; calls of the
    // runtime's own may follow the rename.
    const std::size_t rename = states.held[1].first - 1;
    std::vector<std::pair<std::size_t, std::string>> expected{{1, Old}, {rename, Old}, {rename + 1, New}};
    if (states.calls > rename + 1) {
        expected.emplace_back(states.calls, New);
    }
    EXPECT_EQ(states.killed, expected);
    EXPECT_EQ(states.inPlace, "");
    EXPECT_EQ(states.seen(Old, New).inPlace, "");
}

// A save that overwrites the file in place, in one write or through a shared mapping, leaves only
// the old text or the new one at each call boundary, as the new text is as long as the old; a kill
// inside that write would leave a mix all the same. The change in place is seen, held and killed.
TEST_F(KillPointsTest, ASaveInPlaceInOneStepIsSeenAsAChangeInPlace)
{
    ASSERT_EQ(Old.size(), New.size());
    const struct
    {
        const char* name;
        std::function<bool()> save;
    } rows[] = {
        {"one write", [this] { return overwriteInPlace(m_file, New); }},
        {"a shared mapping", [this] { return writeThroughAMapping(m_file, New); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto states = everyPoint(row.save);
        if (states.outcome == KillPoints::Outcome::Untraceable) {
            GTEST_SKIP() << "a child cannot be traced here: " << states.reason;
        }
        EXPECT_EQ(states.result, 0);
        EXPECT_EQ(states.finished, New);
        const KillPoints::States::Seen seen = states.seen(Old, New);
        // The states alone pass such a save.
        EXPECT_EQ(seen.others, "");
        EXPECT_GT(seen.old, 0u);
        EXPECT_GT(seen.now, 0u);
        EXPECT_NE(seen.inPlace.find("held at system call"), std::string::npos) << seen.inPlace;
        EXPECT_NE(seen.inPlace.find("killed at system call"), std::string::npos) << seen.inPlace;
        EXPECT_NE(seen.inPlace.find(m_file), std::string::npos) << seen.inPlace;
    }
}
