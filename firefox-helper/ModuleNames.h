#pragma once

// Names under which the token module is registered in Firefox. The file names are those of the
// system directory; Firefox is given the absolute path, since NSS on Linux would look a bare name
// up on the loader path and miss the system directory.

namespace ffhelper {

constexpr const char* ModuleFileName = "libbrondelp11.so";
constexpr const char* SecondModuleFileName = "libdravenna.so";
constexpr const char* ModuleDisplayName = "Tarnwick PKCS #11 Library";

} // namespace ffhelper
