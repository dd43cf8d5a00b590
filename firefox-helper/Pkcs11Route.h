#pragma once

#include <string>

// The first route: the default profile's "pkcs11.txt", edited directly.

namespace ffhelper {

// True when the module is registered afterwards (or was already); false when there is no default
// profile, its "pkcs11.txt" cannot be read, or the rewrite failed. For a failed rewrite
// `writeFailure` says what the system refused (see WritePkcs11Records).
bool FireFox58Install(const std::string& moduleFileName, std::string& writeFailure);

// True when no record names the module afterwards; otherwise as above.
bool FireFox58Uninstall(const std::string& moduleFileName, std::string& writeFailure);

} // namespace ffhelper
