#include "common/StagingFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Another keystead process with a staging folder of its own, holding a copy of the settings, which
// it keeps until it is ended or killed.
class StagingProcess
{
public:
    explicit StagingProcess(const std::string& temporaryFolder)
    {
        int toParent[2];
        int toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            int status = 1;
            {
                const StagingFolder folder(temporaryFolder);
                std::ofstream(folder.path() + "/ksuconf.ini") << "[Proxy]\nHost=proxy.example.org\n";
                const std::string path = folder.path() + "\n";
                char end = 0;
                // Until the parent closes its end: the folder is in use meanwhile.
                if (folder.isValid() && ::write(toParent[1], path.data(), path.size()) == ssize_t(path.size()) &&
                    ::read(toChild[0], &end, 1) == 0) {
                    status = 0;
                }
            }
            std::_Exit(status);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        m_release = toChild[1];
        char c = 0;
        while (::read(toParent[0], &c, 1) == 1 && c != '\n') {
            m_path += c;
        }
        ::close(toParent[0]);
    }
    ~StagingProcess() { end(); }

    const std::string& path() const { return m_path; }

    void kill() { finish(SIGKILL); }
    // Ends the process as a run ends: its folder goes with it.
    int end() { return finish(0); }

private:
    int finish(int signal)
    {
        if (m_pid <= 0) {
            return -1;
        }
        if (signal != 0) {
            ::kill(m_pid, signal);
        }
        ::close(m_release);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    pid_t m_pid = -1;
    int m_release = -1;
    std::string m_path;
};

class StagingFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "keystead-staging-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temporary = pattern;
    }
    void TearDown() override { fs::remove_all(temporary); }

    fs::path temporary;
};

mode_t modeOf(const fs::path& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A folder is the user's alone while it lives and goes, with what it holds, when its maker goes.
TEST_F(StagingFolderTest, AFolderIsTheUsersAloneAndGoesWithItsMaker)
{
    std::string path;
    {
        const StagingFolder folder(temporary);
        ASSERT_TRUE(folder.isValid());
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), temporary);
        EXPECT_EQ(fs::path(path).filename().string().rfind("keystead-", 0), 0u);
        EXPECT_EQ(fs::path(path).filename().string().size(), 15u);
        EXPECT_EQ(modeOf(path), S_IFDIR | 0700u);
        std::ofstream(path + "/ksuconf.ini") << "[Proxy]\n";
        std::ofstream(path + "/ksuconf.ini.lock") << "";
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// After a kill -9 the folder stays; the next start removes it, while the folder of a keystead that
// still runs, and everything that only looks like a leftover, stays as it is.
TEST_F(StagingFolderTest, TheNextStartRemovesWhatAKilledRunLeftAndNothingElse)
{
    StagingProcess killed(temporary);
    StagingProcess running(temporary);
    ASSERT_FALSE(killed.path().empty());
    ASSERT_FALSE(running.path().empty());
    const StagingFolder own(temporary);
    ASSERT_TRUE(own.isValid());
    killed.kill();
    ASSERT_TRUE(fs::exists(fs::path(killed.path()) / "ksuconf.ini"));

    // Neighbours: no folder of this class (no lock file, or not yet), other names, a link, a file.
    fs::create_directory(temporary / "keystead-Ab12Cd");
    std::ofstream(temporary / "keystead-Ab12Cd" / "ksuconf.ini") << "[Proxy]\n";
    for (const char* name : {"keystead-Ab12C", "keystead-Ab12Cde", "keystead_Ab12Cd", "keystead-Ab-2Cd"}) {
        fs::create_directory(temporary / name);
        std::ofstream(temporary / name / ".keystead-staging") << "";
    }
    std::ofstream(temporary / "keystead-File12") << "a file";
    fs::path elsewhere = temporary / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory(elsewhere / "keystead-Linked");
    std::ofstream(elsewhere / "keystead-Linked" / ".keystead-staging") << "";
    fs::create_directory_symlink(elsewhere / "keystead-Linked", temporary / "keystead-Link12");
    std::vector<fs::path> neighbours = {temporary / "keystead-Ab12Cd", temporary / "keystead-Ab12C",
                                        temporary / "keystead-Ab12Cde", temporary / "keystead_Ab12Cd",
                                        temporary / "keystead-Ab-2Cd", temporary / "keystead-File12",
                                        temporary / "keystead-Link12", elsewhere / "keystead-Linked" / ".keystead-staging"};
    // Another user's leftover (making one takes root, as the suite has in CI).
    const fs::path foreign = temporary / "keystead-Other1";
    if (::geteuid() == 0) {
        fs::create_directory(foreign);
        std::ofstream(foreign / ".keystead-staging") << "";
        ASSERT_EQ(::chown((foreign / ".keystead-staging").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        neighbours.push_back(foreign / ".keystead-staging");
    }

    EXPECT_EQ(StagingFolder::removeLeftovers(temporary), 1);
    EXPECT_FALSE(fs::exists(killed.path()));
    EXPECT_TRUE(fs::exists(fs::path(running.path()) / "ksuconf.ini"));
    EXPECT_TRUE(fs::exists(fs::path(own.path()) / ".keystead-staging"));
    for (const fs::path& neighbour : neighbours) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(neighbour))) << neighbour;
    }
    // A second start finds nothing more to remove.
    EXPECT_EQ(StagingFolder::removeLeftovers(temporary), 0);

    // The running one ends as a run ends, and takes its folder with it.
    EXPECT_EQ(running.end(), 0);
    EXPECT_FALSE(fs::exists(running.path()));
}

// Of many starts at once with runs that make folders meanwhile, none removes a folder in use.
TEST_F(StagingFolderTest, StartsAtTheSameTimeRemoveNoFolderInUse)
{
    constexpr int Runs = 4;
    constexpr int FoldersPerRun = 200;
    std::vector<pid_t> children;
    for (int run = 0; run < Runs; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            int lost = 0;
            for (int i = 0; i < FoldersPerRun; ++i) {
                StagingFolder::removeLeftovers(temporary);
                const StagingFolder folder(temporary);
                std::ofstream(folder.path() + "/ksuconf.ini") << "[Proxy]\n";
                StagingFolder::removeLeftovers(temporary);
                if (!folder.isValid() || !fs::exists(folder.path() + "/ksuconf.ini")) {
                    ++lost;
                }
            }
            std::_Exit(lost == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(fs::is_empty(temporary));
}

} // namespace
