#include "firefox-helper/BrowserRegistration.h"

#include "firefox-helper/InstalledModules.h"
#include "firefox-helper/ModuleDatabase.h"
#include "firefox-helper/ModuleNames.h"
#include "firefox-helper/Pkcs11Route.h"

namespace ffhelper {

namespace {

// The record file always names the first module; only the module database switches to the second
// one where the middleware installed it.
std::string moduleDatabaseModule()
{
    return ModulePath(IsDravennaInstalled() ? SecondModuleFileName : ModuleFileName);
}

// The module database after a record file that could not serve; none after one that could not be
// written or was refused as it was read, whose reason is the request's.
bool throughTheModuleDatabase(ModuleDBOperation operation, const std::string& browserExecutable,
                              const std::string& writeFailure, std::string& reason)
{
    if (!writeFailure.empty()) {
        reason = writeFailure;
        return false;
    }
    return SECMODModuleDB(operation, browserExecutable, moduleDatabaseModule());
}

} // namespace

bool DoInstallInBrowser(const std::string& browserExecutable, std::string& reason)
{
    std::string writeFailure;
    return FireFox58Install(ModulePath(ModuleFileName), writeFailure) ||
           throughTheModuleDatabase(AddModule, browserExecutable, writeFailure, reason);
}

bool DoUninstallFromBrowser(const std::string& browserExecutable, std::string& reason)
{
    std::string writeFailure;
    return FireFox58Uninstall(ModulePath(ModuleFileName), writeFailure) ||
           throughTheModuleDatabase(DeleteModule, browserExecutable, writeFailure, reason);
}

} // namespace ffhelper
