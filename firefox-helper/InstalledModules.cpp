#include "firefox-helper/InstalledModules.h"

#include "platform/registry/Registry.h"
#include "platform/system/SystemInfo.h"

namespace ffhelper {

namespace {

// The middleware's list of installed files; only the value's presence matters.
constexpr const char* InstalledFilesKey = "SOFTWARE\\Brondel\\Tarnwick\\2.0\\Files";
constexpr const char* SecondModuleValue = "libdravenna.dll";

} // namespace

std::string ModulePath(const char* fileName)
{
    std::string path = Platform::systemDirectory();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + fileName;
}

bool IsDravennaInstalled()
{
    return Registry::valueExists(Registry::Root::LocalMachine, InstalledFilesKey, SecondModuleValue);
}

} // namespace ffhelper
