#include "common/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// Sets or unsets a variable while it lives; the former value comes back afterwards.
class Variable
{
public:
    Variable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ~Variable() { set(m_old); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    const char* m_name;
    std::optional<std::string> m_old;
};

// The user's data and settings folders follow one rule: the XDG variable when it holds an absolute
// path, else the desktop's default in the home folder, which is $HOME or else the password
// database's.
TEST(UserFoldersTest, DataAndSettingsFoldersFollowTheXdgVariablesOrTheHomeFolder)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string databaseHome = entry->pw_dir;
    const std::optional<std::string> unset;
    const struct
    {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> xdg;
        std::string dataFolder;
        std::string configFolder;
    } cases[] = {
        {"absolute", "/home/maria", "/srv/maria", "/srv/maria/keystead", "/srv/maria"},
        {"absolute with a trailing slash", "/home/maria", "/srv/maria/", "/srv/maria//keystead", "/srv/maria/"},
        {"unset", "/home/maria", unset, "/home/maria/.local/share/keystead", "/home/maria/.config"},
        {"empty", "/home/maria", "", "/home/maria/.local/share/keystead", "/home/maria/.config"},
        {"relative, ignored", "/home/maria", "share", "/home/maria/.local/share/keystead", "/home/maria/.config"},
        {"a home with a trailing slash", "/home/maria/", unset, "/home/maria/.local/share/keystead",
         "/home/maria/.config"},
        {"no $HOME", unset, unset, databaseHome + "/.local/share/keystead", databaseHome + "/.config"},
        {"an empty $HOME", "", "relative", databaseHome + "/.local/share/keystead", databaseHome + "/.config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Variable home("HOME", c.home);
        const Variable data("XDG_DATA_HOME", c.xdg);
        const Variable config("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(userDataFolder(), c.dataFolder);
        EXPECT_EQ(configHome(), c.configFolder);
    }
}

} // namespace
