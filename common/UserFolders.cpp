#include "common/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// An XDG base folder: the variable's value when it is an absolute path, else `fallback` in the
// home folder; empty when neither is known.
std::string baseFolder(const char* variable, const char* fallback)
{
    const std::string set = environmentFolder(variable);
    if (!set.empty() && set.front() == '/') {
        return set;
    }
    const std::string home = homeFolder();
    if (home.empty()) {
        return {};
    }
    return home.back() == '/' ? home + fallback : home + "/" + fallback;
}

} // namespace

std::string environmentFolder(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = environmentFolder("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

std::string configHome()
{
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

std::string userDataFolder()
{
    const std::string dataHome = baseFolder("XDG_DATA_HOME", ".local/share");
    return dataHome.empty() ? std::string() : dataHome + "/keystead";
}
