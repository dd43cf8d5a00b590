#pragma once

#include <string>

// Registration of the token module in the default Firefox profile: "pkcs11.txt" first, the
// browser's module database when that fails.

namespace ffhelper {

bool DoInstallInBrowser(const std::string& browserExecutable);
bool DoUninstallFromBrowser(const std::string& browserExecutable);

} // namespace ffhelper
