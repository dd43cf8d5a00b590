/*
 * Finds the default profile's "pkcs11.txt" and hands it to AddModuleRecord or RemoveModuleRecords.
 * The one `writeFailure` string carries either the profile lookup's refusal or the file's read or
 * write failure.
 */
#include "firefox-helper/Pkcs11Route.h"

#include "firefox-helper/FirefoxProfile.h"
#include "firefox-helper/Pkcs11File.h"

namespace ffhelper {

namespace {

bool profileRecordFile(std::string& path, std::string& refusal)
{
    std::string configDir;
    if (!GetFFConfigDir(configDir, &refusal))
        return false;
    // The profile folder from GetFFConfigDir gets "/pkcs11.txt" appended directly.
    path = configDir + "/pkcs11.txt";
    return true;
}

} // namespace

bool FireFox58Install(const std::string& moduleFileName, std::string& writeFailure)
{
    std::string path;
    // The && short-circuits, so when no profile folder is found the file is never read or written.
    return profileRecordFile(path, writeFailure) && AddModuleRecord(path, moduleFileName, &writeFailure);
}

bool FireFox58Uninstall(const std::string& moduleFileName, std::string& writeFailure)
{
    std::string path;
    return profileRecordFile(path, writeFailure) && RemoveModuleRecords(path, moduleFileName, &writeFailure);
}

} // namespace ffhelper
