#include "tests/support/TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

// Names the home to the programs a test starts, so that a test program among them (a death test
// run again in a process of its own, a test program under test) stays in it.
constexpr const char* InheritedHome = "KEYSTEAD_TEST_HOME";

// The home a test program that started this one made, when HOME still names it: a folder of that
// name, this user's own.
bool inheritsItsHome()
{
    const char* inherited = std::getenv(InheritedHome);
    const char* home = std::getenv("HOME");
    if (inherited == nullptr || home == nullptr || std::string(inherited) != home ||
        std::string(inherited).find("/keystead-test-home-") == std::string::npos) {
        return false;
    }
    struct stat info = {};
    return ::lstat(inherited, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

class Home
{
public:
    Home() : m_owner(::getpid())
    {
        if (inheritsItsHome()) {
            m_path = std::getenv("HOME");
            m_owns = false;
            return;
        }
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                              "/keystead-test-home-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            std::perror(("the test's own home " + pattern).c_str());
            std::_Exit(1);
        }
        m_path = name.data();
        const struct
        {
            const char* variable;
            const char* folder;
        } folders[] = {
            {"XDG_CONFIG_HOME", "/.config"},       {"XDG_DATA_HOME", "/.local/share"},
            {"XDG_CACHE_HOME", "/.cache"},         {"XDG_STATE_HOME", "/.local/state"},
            {"XDG_RUNTIME_DIR", "/.runtime"},
        };
        ::setenv("HOME", m_path.c_str(), 1);
        ::setenv(InheritedHome, m_path.c_str(), 1);
        for (const auto& folder : folders) {
            ::setenv(folder.variable, (m_path + folder.folder).c_str(), 1);
        }
        // Qt takes a runtime folder only when it exists, is the user's own and closed to others.
        const std::string runtime = m_path + "/.runtime";
        if (::mkdir(runtime.c_str(), 0700) != 0) {
            std::perror(("the test's own runtime folder " + runtime).c_str());
            std::_Exit(1);
        }
    }

    ~Home()
    {
        // A child of a fork() that returns through exit() leaves the folder to the program, and a
        // program that stayed in the home of the one that started it leaves it to that one.
        if (!m_owns || ::getpid() != m_owner) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    const std::string& path() const { return m_path; }

private:
    const pid_t m_owner;
    bool m_owns = true;
    std::string m_path;
};

// Made before every static object of the program's other files, gone after them.
__attribute__((init_priority(101))) Home home;

} // namespace

const std::string& TestHome::path()
{
    return home.path();
}

} // namespace KeysteadTest
