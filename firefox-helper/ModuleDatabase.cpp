/*
 * Adds or removes the token module in the default Firefox profile's module database through a
 * function taken from the browser's soft-token library. The profile folder is found first, then
 * the library is loaded. The module list is fetched with FindModules and released again, and the
 * requested operation runs last, with the same parameters buffer used for every call.
 */
#include "firefox-helper/ModuleDatabase.h"

#include "firefox-helper/FirefoxProfile.h"
#include "firefox-helper/ModuleNames.h"
#include "firefox-helper/SoftTokenLibrary.h"

#include <climits>
#include <vector>

namespace ffhelper {

namespace {

// Function codes for the module-database function; AddModule and DeleteModule from the header are
// passed to it as codes in the same way.
enum ModuleDBFunctionCode : unsigned long
{
    FindModules = 0,
    ReleaseModuleList = 3,
};

// Longer folders or module paths are refused rather than cut.
constexpr std::size_t MaxPathLength = PATH_MAX;

// NSS takes the strings as char*; it gets private copies.
std::vector<char> writable(const std::string& text)
{
    // The copy includes the terminating NUL, so the buffer can be passed on as a C string.
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

bool isModuleListed(ModuleDBFunction moduleDB, char* parameters, const std::string& moduleFileName)
{
    char** list = moduleDB(FindModules, parameters, nullptr);
    if (list == nullptr)
        return false;
    bool found = false;
    // A spec matches when it contains the module file name anywhere in its text; the whole list is
    // walked before it is released.
    for (char** spec = list; *spec != nullptr; ++spec) {
        if (std::string(*spec).find(moduleFileName) != std::string::npos)
            found = true;
    }
    // The list is handed back through the same function with the same parameters after it has been
    // walked.
    moduleDB(ReleaseModuleList, parameters, list);
    return found;
}

} // namespace

std::string QuotedNssValue(const std::string& value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool SECMODModuleDB(int operation, const std::string& browserExecutable, const std::string& moduleFileName)
{
    std::string configDir;
    if (!GetFFConfigDir(configDir))
        return false;
    if (configDir.size() > MaxPathLength || moduleFileName.size() > MaxPathLength)
        return false;

    const auto library = SoftTokenLibrary::load(browserExecutable);
    if (!library)
        return false;
    const ModuleDBFunction moduleDB = library->moduleDBFunction();
    if (moduleDB == nullptr)
        return false;

    auto parameters = writable("configDir=" + QuotedNssValue(configDir));
    auto moduleSpec =
        writable("library=" + QuotedNssValue(moduleFileName) + " name=[" + ModuleDisplayName + "]");

    const bool found = isModuleListed(moduleDB, parameters.data(), moduleFileName);
    // Deleting a module that is not listed succeeds without calling the function.
    if (operation == DeleteModule && !found)
        return true;
    // A non-null result from the function is taken as success.
    return moduleDB(static_cast<unsigned long>(operation), parameters.data(), moduleSpec.data()) != nullptr;
}

} // namespace ffhelper
