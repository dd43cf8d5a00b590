#pragma once

#include <string>

// The first route: the default profile's "pkcs11.txt", edited directly.

namespace ffhelper {

// True when the module is registered afterwards (or was already); false when there is no default
// profile, its "pkcs11.txt" cannot be read, or the rewrite failed. `writeFailure` says why when
// the failure must end the request rather than hand the profile to the module database: a rewrite
// that the system refused (see WritePkcs11Records), or a "profiles.ini" or "pkcs11.txt" refused
// for what it is (see GetFFConfigDir and ReadPkcs11Records).
bool FireFox58Install(const std::string& moduleFileName, std::string& writeFailure);

// True when no record names the module afterwards; otherwise as above.
bool FireFox58Uninstall(const std::string& moduleFileName, std::string& writeFailure);

} // namespace ffhelper
