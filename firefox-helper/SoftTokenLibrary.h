#pragma once

#include <memory>
#include <string>
#include <vector>

// NSS's soft-token library as the browser uses it, loaded for its module-database function.

namespace ffhelper {

// NSS's published module-database entry point: 0 find, 1 add, 2 delete, 3 release.
using ModuleDBFunction = char** (*)(unsigned long function, char* parameters, void* arguments);

class SoftTokenLibrary
{
public:
    // An absolute browser path must name an existing file; its links are resolved first.
    // "libsoftokn3.so" in the browser's folder is used when it is a regular file that only root or
    // the user can write, with the NSS libraries beside it that it needs; otherwise, and for a bare
    // or relative browser path, the system's NSS library, by name. Null when nothing could be
    // loaded.
    static std::unique_ptr<SoftTokenLibrary> load(const std::string& browserExecutable);

    ~SoftTokenLibrary();
    SoftTokenLibrary(const SoftTokenLibrary&) = delete;
    SoftTokenLibrary& operator=(const SoftTokenLibrary&) = delete;

    // Null when the library does not export it.
    ModuleDBFunction moduleDBFunction() const;

private:
    SoftTokenLibrary() = default;

    // Dependencies first, the soft token last; closed in reverse.
    std::vector<void*> m_handles;
};

} // namespace ffhelper
