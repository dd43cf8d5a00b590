/*
 * Tests the platform system-information helpers against the process environment, files on disk and
 * the running system. A temporary folder of small files and symbolic links feeds fileVersion,
 * which is expected to follow links to the resolved file name and read a numeric version after
 * ".so.". osInfo is compared with uname output read through a pipe, and architectureText is
 * checked against a fixed table. The directory test changes an environment variable shared by the
 * whole process and leaves it unset when it ends.
 */
#include "platform/system/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test its own directory under TMPDIR or /tmp, created on construction and removed with
// all its contents on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a
        // mutable string passed through data(). An empty TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/keystead-system-XXXXXX";
        // When mkdtemp fails, the path is left empty.
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        // The single quotes keep a path that contains spaces as one shell argument.
        const std::string command = "rm -rf '" + m_path + "'";
        (void)std::system(command.c_str());
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes a few bytes so that the name exists as a regular file.
    void touch(const std::string& name) const { std::ofstream(file(name)) << "ELF"; }
    void link(const std::string& target, const std::string& name) const
    {
        // On failure, ASSERT_EQ inside a void helper returns only from this helper, and the
        // calling test carries on.
        ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0);
    }

private:
    std::string m_path;
};

// Runs a shell command and returns everything it printed, with trailing newline and
// carriage-return characters stripped. If the pipe cannot be opened, it returns an empty string.
std::string commandOutput(const char* command)
{
    std::string out;
    FILE* pipe = ::popen(command, "r");
    if (!pipe) {
        return out;
    }
    char buffer[256];
    // fgets reads at most 255 characters at a time, so a longer line arrives in pieces that are
    // simply appended.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

} // namespace

// A set value loses its trailing slashes: "/opt/tokens/system//" becomes "/opt/tokens/system". An
// empty value behaves exactly like an unset one and yields an absolute path built in at compile
// time.
TEST(SystemInfoTest, SystemDirectoryComesFromTheEnvironmentOrTheBuild)
{
    ::setenv("KEYSTEAD_SYSTEM_DIR", "/opt/tokens/system//", 1);
    EXPECT_EQ(Platform::systemDirectory(), "/opt/tokens/system");
    ::setenv("KEYSTEAD_SYSTEM_DIR", "", 1);
    const std::string fallback = Platform::systemDirectory();
    ::unsetenv("KEYSTEAD_SYSTEM_DIR");
    EXPECT_EQ(Platform::systemDirectory(), fallback);
    // Needs more than 16 characters so that the substr below has a suffix to compare.
    ASSERT_GT(fallback.size(), 16u);
    EXPECT_EQ(fallback.substr(fallback.size() - 16), "/keystead/system");
    EXPECT_EQ(fallback.front(), '/');
}

TEST(SystemInfoTest, FileVersionFromTheResolvedLibraryName)
{
    TemporaryFolder folder;
    folder.touch("libbrondelp11.so.2.7.1");
    folder.link("libbrondelp11.so.2.7.1", "libbrondelp11.so.2");
    folder.link("libbrondelp11.so.2", "libbrondelp11.so");
    folder.touch("libplain.so");
    folder.touch("libone.so.3");
    folder.touch("libfour.so.1.2.3.4");
    folder.touch("libfive.so.1.2.3.4.5");
    folder.touch("libletters.so.1.2a");
    folder.touch("libzeros.so.01.002.0");
    folder.touch("libempty.so.1..2");
    folder.touch("notalibrary.txt");
    folder.link("libmissing.so.1.0", "libdangling.so");

    const struct
    {
        const char* name;
        const char* version;
    } cases[] = {
        {"libbrondelp11.so.2.7.1", "2.7.1.0"},
        {"libbrondelp11.so", "2.7.1.0"},
        {"libbrondelp11.so.2", "2.7.1.0"},
        {"libplain.so", ""},
        {"libone.so.3", "3.0.0.0"},
        {"libfour.so.1.2.3.4", "1.2.3.4"},
        {"libfive.so.1.2.3.4.5", ""},
        {"libletters.so.1.2a", ""},
        {"libzeros.so.01.002.0", "1.2.0.0"},
        {"libempty.so.1..2", ""},
        {"notalibrary.txt", ""},
        {"libdangling.so", ""},
        {"absent.so.1.2", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::fileVersion(folder.file(c.name)), c.version) << c.name;
    }
}

// The name must match exactly. The version need only be a prefix of the release with at most two
// dots, so a release such as "6.5.0-14-generic" may be reported as "6.5.0".
TEST(SystemInfoTest, OsInfoMatchesUname)
{
    Platform::OsInfo info;
    ASSERT_TRUE(Platform::osInfo(info));
    EXPECT_EQ(info.name, commandOutput("uname -s"));
    const std::string release = commandOutput("uname -r");
    ASSERT_FALSE(info.version.empty());
    EXPECT_EQ(release.compare(0, info.version.size(), info.version), 0) << release << " vs " << info.version;
    EXPECT_LE(std::count(info.version.begin(), info.version.end(), '.'), 2);
    // The expected value also goes through architectureText, so an unlisted machine passes with an
    // empty text on both sides.
    EXPECT_EQ(info.architecture, Platform::architectureText(commandOutput("uname -m")));
}

// Only x86_64, i386, i686 and ia64 map to a text. Every other machine string, including similar
// ones like i786 and the empty string, gives "".
TEST(SystemInfoTest, ArchitectureTexts)
{
    const struct
    {
        const char* machine;
        const char* text;
    } cases[] = {
        {"x86_64", "64-bit"}, {"i386", "32-bit"}, {"i686", "32-bit"}, {"ia64", "Intel Itanium-based"},
        {"aarch64", ""},      {"i786", ""},       {"armv7l", ""},     {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::architectureText(c.machine), c.text) << c.machine;
    }
}
