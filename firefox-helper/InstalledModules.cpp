#include "firefox-helper/InstalledModules.h"

#include <cstdlib>

namespace ffhelper {

namespace {

std::string systemDirectory()
{
    const char* configured = std::getenv("KEYSTEAD_SYSTEM_DIR");
    if (configured != nullptr && *configured != '\0')
        return configured;
    return KEYSTEAD_DEFAULT_SYSTEM_DIR;
}

} // namespace

std::string ModulePath(const char* fileName)
{
    std::string path = systemDirectory();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + fileName;
}

bool IsDravennaInstalled()
{
    return false;
}

} // namespace ffhelper
