#include "firefox-helper/FirefoxProfile.h"

#include <cstdlib>
#include <string>
#include <wx/log.h>

// Any "profiles.ini" either names no default profile or names an absolute folder: both routes put
// "pkcs11.txt" and the module database in it, so a relative one would land beside the caller.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    // The configuration class reports malformed lines; they are expected here.
    wxLogNull quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string configDir;
    if (ffhelper::ConfigDirFromProfilesIni(text, "/home/user/.mozilla/firefox/", configDir) &&
        (configDir.empty() || configDir.front() != '/'))
        std::abort();
    return 0;
}
