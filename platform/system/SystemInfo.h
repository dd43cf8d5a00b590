#pragma once

#include <string>

// What the program asks of the operating system about itself: where the token components lie,
// their versions, and which system it runs on. Plain C++; texts are UTF-8.
namespace Platform {

// The folder holding the token components (libbrondelp11.so, libbrondeljc1.so, ...), without a
// trailing '/'. $KEYSTEAD_SYSTEM_DIR when set and not empty, else the build-time default
// (<libdir>/keystead/system under the install prefix).
std::string systemDirectory();

// The version of a shared library: the numbers after ".so." in the file name the path resolves to
// once its links are followed, padded to four ("libx.so.1.2.3" gives "1.2.3.0"). Empty when the
// file does not exist or its name carries no such version (more than four numbers included).
std::string fileVersion(const std::string& path);

struct OsInfo
{
    std::string name;         // "Linux" (the kernel's own name)
    std::string version;      // the kernel release's leading numbers, "major.minor.patch"
    std::string architecture; // "64-bit" (x86_64), "32-bit" (i386..i686), "Intel Itanium-based"
                              // (ia64), else empty
};

// False when the system cannot be asked (uname fails); `info` is then left as it was.
bool osInfo(OsInfo& info);

// The architecture text for a uname machine name, as osInfo reports it.
std::string architectureText(const std::string& machine);

} // namespace Platform
