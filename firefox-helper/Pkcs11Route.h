#pragma once

#include <string>

// The first route: the default profile's "pkcs11.txt", edited directly.

namespace ffhelper {

// True when the module is registered afterwards (or was already); false when there is no default
// profile, its "pkcs11.txt" cannot be read, or the rewrite failed.
bool FireFox58Install(const std::string& moduleFileName);

// True when no record names the module afterwards.
bool FireFox58Uninstall(const std::string& moduleFileName);

} // namespace ffhelper
