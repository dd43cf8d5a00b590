// The kill points the save tests rely on: a run held at each system call must see every state a
// kill can leave, or those tests would pass over a save that leaves a mix.
#include "tests/support/KillPoints.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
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

    std::string m_folder;
    std::string m_file;
};

} // namespace

// A save in place, in two writes, leaves an empty file and half of the new text at two of its calls:
// the run held at each call sees both, and a real kill there leaves the same.
TEST_F(KillPointsTest, ASaveInPlaceShowsEachMixItLeaves)
{
    const auto states = KillPoints::everyPoint([this] { reset(); },
                                               [this] { return writeIn(m_file, New, 2) ? 0 : 1; },
                                               [this] { return read(); });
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
}

// A save through a new file and a rename leaves the old text or the new one at every call.
TEST_F(KillPointsTest, ASaveThroughARenameShowsOnlyTheOldAndTheNew)
{
    const auto states = KillPoints::everyPoint(
        [this] { reset(); },
        [this] {
            const std::string next = m_file + ".new";
            return writeIn(next, New, 2) && ::rename(next.c_str(), m_file.c_str()) == 0 ? 0 : 1;
        },
        [this] { return read(); });
    if (states.outcome == KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "a child cannot be traced here: " << states.reason;
    }
    EXPECT_EQ(states.result, 0);
    ASSERT_EQ(states.held.size(), 2u);
    EXPECT_EQ(states.held[0].second, Old);
    EXPECT_EQ(states.held[1].second, New);
    // Killed on both sides of the rename, and at the first and last calls.
    std::vector<std::string> killed;
    for (const auto& [step, state] : states.killed) {
        killed.push_back(state);
    }
    ASSERT_GE(killed.size(), 3u);
    EXPECT_EQ(killed.front(), Old);
    EXPECT_EQ(killed.back(), New);
    // Just before the rename.
    EXPECT_EQ(killed[killed.size() - 2], Old);
}
