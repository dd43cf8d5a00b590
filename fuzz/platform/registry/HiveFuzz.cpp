#include "platform/registry/RegistryHive.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any file must read without crashing, and whatever was read must be written in a form that reads
// back without problems and writes identically: otherwise a rewrite of a hive would change or lose
// values nobody touched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
        std::vector<winreg_compat::RegistryHive::Problem> problems;
        const winreg_compat::RegistryHive hive = winreg_compat::RegistryHive::parse(root, text, problems);
        const std::string written = hive.serialize();
        std::vector<winreg_compat::RegistryHive::Problem> again;
        const winreg_compat::RegistryHive reread = winreg_compat::RegistryHive::parse(root, written, again);
        if (!again.empty() || reread.serialize() != written) {
            std::abort();
        }
    }
    return 0;
}
