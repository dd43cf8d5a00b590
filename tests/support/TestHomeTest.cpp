#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using KeysteadTest::TestHome;

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What lies in the folder, each path below it on a line.
std::string contents(const fs::path& folder)
{
    std::string found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        found += it->path().string() + "\n";
    }
    return found;
}

// Runs the program with `home` as HOME and no XDG folder of the user's, as a user's session with an
// empty home would (and without the name of this test's own home); its exit status, or -1.
int runWithHome(const std::string& program, const std::vector<std::string>& arguments, const std::string& home)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0 && text.rfind("KEYSTEAD_TEST_HOME=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The program's HOME and XDG folders lie in a fresh folder of its own, not in the user's home.
TEST(TestHomeTest, HomeAndXdgFoldersLieInAFolderOfTheProgramsOwn)
{
    const std::string home = variable("HOME");
    ASSERT_FALSE(TestHome::path().empty());
    EXPECT_EQ(home, TestHome::path());
    EXPECT_EQ(fs::path(home).filename().string().rfind("keystead-test-home-", 0), 0u) << home;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(fs::path(home), fs::path(user->pw_dir));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(variable(name).rfind(home + "/", 0), 0u) << variable(name);
    }
    struct stat info = {};
    ASSERT_EQ(::stat(variable("XDG_RUNTIME_DIR").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A test program whose cases open file dialogs (Qt keeps the dialog's state in QtProject.conf, in the
// configuration folder of the home), run with an empty home of this test's, leaves it empty; so does
// the listing of its cases, which ctest runs first.
TEST(TestHomeTest, AFileDialogTestLeavesAnEmptyHomeEmpty)
{
    std::string pattern = (fs::temp_directory_path() / "keystead-empty-home-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home(pattern);
    const std::vector<std::vector<std::string>> runs{
        {"--gtest_list_tests"},
        {"--gtest_filter=WidgetHelpersTest.ASavedFilesName*:WidgetHelpersTest.TheSaveChooser*:"
         "WidgetHelpersTest.AskSaveFileName*"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(runWithHome(KEYSTEAD_FILE_DIALOG_TESTS, arguments, home.string()), 0);
        EXPECT_EQ(contents(home), "");
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

} // namespace

namespace {

// A death test run again in a process of its own (the "threadsafe" style execs the program) stays in
// the home of the program that started it, and leaves it to that one: a child killed by a signal
// leaves no home of its own behind.
TEST(TestHomeTest, ADeathTestsProcessStaysInTheHomeOfItsProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: the home is handed down in a variable that it
    // keeps as its parent set it (no thread runs here).
    ::setenv("TEST_HOME_OF_THE_PARENT", TestHome::path().c_str(), 0);
    const std::string home = variable("TEST_HOME_OF_THE_PARENT");
    EXPECT_EXIT(
        {
            const bool same = variable("HOME") == home && TestHome::path() == home &&
                              variable("XDG_CONFIG_HOME") == home + "/.config";
            ::_exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(::raise(SIGKILL), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(fs::is_directory(home + "/.runtime"));
}

} // namespace
