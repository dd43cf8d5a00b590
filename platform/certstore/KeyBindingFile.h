#pragma once

#include "platform/certstore/CryptTypes.h"

#include <optional>
#include <string>

// The file beside a stored certificate that records its key-provider property:
//
//   [KeyProvInfo]
//   ContainerName=<UTF-8>
//   ProviderName=<UTF-8, empty for the default provider of the type>
//   ProviderType=24
//   Flags=1
//   KeySpec=2
//
// Names come from outside (token attributes, order IDs), so a backslash, CR, LF and every other
// control character is written as "\\" or "\xHH"; a backslash before anything else reads as itself,
// so hand-written files with plain names need no escaping.
namespace wincrypt_compat {

struct KeyBinding
{
    std::string containerName;
    std::string providerName;
    DWORD providerType = 0;
    DWORD flags = 0;
    DWORD keySpec = 0;

    bool operator==(const KeyBinding& other) const
    {
        return containerName == other.containerName && providerName == other.providerName &&
               providerType == other.providerType && flags == other.flags && keySpec == other.keySpec;
    }
};

// The binding in the file's text; nothing when the text names no container.
std::optional<KeyBinding> parseKeyBinding(const std::string& text);

std::string formatKeyBinding(const KeyBinding& binding);

} // namespace wincrypt_compat
