#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with what it holds.
class Folder
{
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "keystead-scripts-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void writeScript(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/bash\n" << text;
    fs::permissions(path, fs::perms::owner_all);
}

struct Finished
{
    int status = -1;
    std::string output;
};

// Runs the shell command, its standard error with its output.
Finished run(const std::string& command)
{
    Finished result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t read; (read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        result.output.append(buffer.data(), read);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// scripts/test.sh in a checkout of its own, whose package and build steps do nothing and whose ctest
// (first on the search path) prints a summary and ends with the status it is given. The script's
// status is ctest's, also where its copy of ctest's output cannot be kept: no temporary file can be
// made (mktemp fails), or the copy cannot be written (tee is given a file in a folder that is gone).
TEST(ScriptStatusTest, TheTestScriptEndsWithCtestsStatusWhateverBecomesOfItsCopy)
{
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path checkout = folder.path() / "checkout";
    fs::create_directories(checkout / "scripts");
    fs::copy_file(KEYSTEAD_SOURCE_DIR "/scripts/test.sh", checkout / "scripts/test.sh");
    writeScript(checkout / "scripts/install-deps.sh", "exit 0\n");
    writeScript(checkout / "scripts/build.sh", "mkdir -p build\n");
    const fs::path bin = folder.path() / "bin";
    writeScript(bin / "ctest", "echo '100% tests passed, 0 tests failed out of 3'\nexit \"$CTEST_STATUS\"\n");
    const std::string unwritable = "echo '" + (folder.path() / "gone/copy").string() + "'";
    const struct
    {
        const char* name;
        std::string mktemp;
        int ctest;
    } cases[] = {
        {"a passing suite", "", 0},
        {"a failing suite", "", 8},
        {"a passing suite, no temporary file", "exit 1", 0},
        {"a failing suite, no temporary file", "exit 1", 8},
        {"a passing suite, its copy not written", unwritable, 0},
        {"a failing suite, its copy not written", unwritable, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(bin / "mktemp", ignored);
        if (!c.mktemp.empty()) {
            writeScript(bin / "mktemp", c.mktemp + "\n");
        }
        const Finished result = run("env PATH='" + bin.string() + "':\"$PATH\" CTEST_STATUS=" + std::to_string(c.ctest) +
                               " KEYSTEAD_BUILD_DIR= bash '" + (checkout / "scripts/test.sh").string() + "'");
        EXPECT_EQ(result.status, c.ctest) << result.output;
        EXPECT_NE(result.output.find("100% tests passed"), std::string::npos) << result.output;
    }
}

// The performance table's --print before any run (or after one cut short) says so and fails, with no
// trace of the program that prints the table.
TEST(ScriptStatusTest, ThePerformanceTablePrintedBeforeAnyRunSaysSo)
{
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "a run cut short" : "no run yet");
        if (cutShort) {
            fs::create_directories(folder.path() / "performance-table");
            std::ofstream(folder.path() / "performance-table/objects.json") << "{\"benchmarks\": []}";
        }
        const Finished result = run("KEYSTEAD_BENCH_DIR='" + folder.path().string() + "' bash '" KEYSTEAD_SOURCE_DIR
                               "/bench/performance-table.sh' --print");
        EXPECT_NE(result.status, 0) << result.output;
        EXPECT_EQ(result.output.find("Traceback"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("no finished run in " + folder.path().string() + "/performance-table"),
                  std::string::npos)
            << result.output;
    }
}

} // namespace
