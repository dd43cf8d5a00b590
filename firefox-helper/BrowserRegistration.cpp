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

} // namespace

bool DoInstallInBrowser(const std::string& browserExecutable)
{
    if (FireFox58Install(ModulePath(ModuleFileName)))
        return true;
    return SECMODModuleDB(AddModule, browserExecutable, moduleDatabaseModule());
}

bool DoUninstallFromBrowser(const std::string& browserExecutable)
{
    if (FireFox58Uninstall(ModulePath(ModuleFileName)))
        return true;
    return SECMODModuleDB(DeleteModule, browserExecutable, moduleDatabaseModule());
}

} // namespace ffhelper
