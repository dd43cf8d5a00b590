#pragma once

#include <string>

// The second route: the default profile's module database, changed through the soft-token library
// of the browser named in the request.

namespace ffhelper {

enum ModuleDBOperation : int
{
    AddModule = 1,
    DeleteModule = 2,
};

// Adds the module (also when it is listed already; NSS replaces the old entry) or deletes it
// (true without a change when it is not listed). A profile without "pkcs11.txt" gets one holding
// NSS's internal module from the first look-up.
bool SECMODModuleDB(int operation, const std::string& browserExecutable, const std::string& moduleFileName);

// A value for NSS's parameter syntax: double-quoted, with backslash and double quote escaped.
std::string QuotedNssValue(const std::string& value);

} // namespace ffhelper
