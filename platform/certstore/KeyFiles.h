#pragma once

#include "common/OpenSslPtr.h"
#include "platform/certstore/CryptTypes.h"

#include <string>

// The files of the key containers, shared by the key calls and the certificate calls that reach a
// certificate's private key (private key acquisition and PKCS#12 export).
namespace wincrypt_compat::keyfiles {

// A provider picked by name and type: the set of containers it sees and the name it reports.
struct ProviderChoice
{
    std::string containerSet;
    std::string name;
    DWORD type = 0;
};

// ERROR_SUCCESS with the choice, else NTE_PROV_TYPE_NOT_DEF or NTE_PROV_TYPE_NO_MATCH.
DWORD chooseProvider(const std::string& providerName, DWORD providerType, ProviderChoice& choice);

// root/keys/<set>/<SHA-256 of the container name>; empty when no root folder is known.
std::string containerFolder(const ProviderChoice& provider, const std::string& containerName);

bool isKeySpec(DWORD keySpec);

enum class KeyState
{
    Present,
    Missing,
    Damaged,
};

// The container's RSA private key of that key spec and its export flag.
KeyState loadKey(const std::string& folder, DWORD keySpec, EvpPkeyPtr& key, bool& exportable);

// Stores the key (PKCS#8 PEM, 0600) with its export flag. ERROR_SUCCESS or a status code.
DWORD saveKey(const std::string& folder, DWORD keySpec, EVP_PKEY* key, bool exportable);

} // namespace wincrypt_compat::keyfiles
