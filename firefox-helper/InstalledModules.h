#pragma once

#include <string>

// Where the token modules lie and which of them the middleware installed.

namespace ffhelper {

// The absolute path of a module file in the system directory.
std::string ModulePath(const char* fileName);

// True when the middleware lists its second PKCS#11 module among its installed files.
bool IsDravennaInstalled();

} // namespace ffhelper
