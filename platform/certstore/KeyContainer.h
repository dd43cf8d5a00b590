#pragma once

#include "platform/certstore/CryptTypes.h"

#include <string>

// Key containers, hashing and RSA signing of the current user, with the calls, flags and status
// codes of the Windows cryptographic service providers that keystead uses.
//
// Providers and their containers:
// - An empty provider name selects the default provider of the type: PROV_RSA_FULL (1) or
//   PROV_RSA_AES (24); other types have no default provider (NTE_PROV_TYPE_NOT_DEF).
// - The default providers and the Microsoft RSA providers named below share one set of
//   containers, as they do on Windows; a named Microsoft provider must be given its own type
//   (NTE_PROV_TYPE_NO_MATCH otherwise).
// - Any other provider name (a token's provider, for example) has a set of containers of its own,
//   empty unless something creates containers in it.
// - Containers hold at most one signature key (AT_SIGNATURE) and one exchange key
//   (AT_KEYEXCHANGE), RSA with public exponent 65537 when generated here, each with a flag that
//   allows or refuses its export in a PKCS#12 file.
// - PROV_RSA_FULL providers hash with SHA-1 only; PROV_RSA_AES providers with SHA-1 and SHA-256.
// - Signatures are PKCS#1 v1.5, handed out and taken least significant byte first.
//
// Handles are owned by the caller and released with the matching call. A handle that was already
// released, or was never handed out, gives ERROR_INVALID_HANDLE (NTE_BAD_KEY, NTE_BAD_HASH for keys
// and hashes). All calls may be made from any thread.
namespace wincrypt_compat {

struct CryptProvider;
struct CryptKey;
struct CryptHash;
using HCRYPTPROV = CryptProvider*;
using HCRYPTKEY = CryptKey*;
using HCRYPTHASH = CryptHash*;

// Flags and parameters.
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;
constexpr DWORD PUBLICKEYBLOB = 0x6;
constexpr DWORD PP_NAME = 4;

// Provider names of the Microsoft RSA providers.
constexpr const char* MS_DEF_PROV_NAME = "Microsoft Base Cryptographic Provider v1.0";
constexpr const char* MS_ENHANCED_PROV_NAME = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr const char* MS_STRONG_PROV_NAME = "Microsoft Strong Cryptographic Provider";
constexpr const char* MS_ENH_RSA_AES_PROV_NAME = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// Opens the container (flags 0) or creates it (CRYPT_NEWKEYSET). A missing container gives
// NTE_BAD_KEYSET, creating one that exists NTE_EXISTS; an empty container name
// NTE_BAD_KEYSET_PARAM.
bool CryptAcquireContextW(HCRYPTPROV* provider, const WCHAR* containerName, const WCHAR* providerName,
                          DWORD providerType, DWORD flags);
bool CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

// PP_NAME: the provider's name as a NUL-terminated 8-bit string. Two-call size protocol: a null
// buffer asks for the size; a short one gives ERROR_MORE_DATA with the size needed.
bool CryptGetProvParam(HCRYPTPROV provider, DWORD parameter, BYTE* data, DWORD* dataLength, DWORD flags);

// The container's key of that key spec; NTE_NO_KEY when it has none, NTE_BAD_KEY_STATE when
// its file cannot be read as an RSA private key.
bool CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key);

// Generates (replacing) the container's key: algorithm AT_SIGNATURE/CALG_RSA_SIGN or
// AT_KEYEXCHANGE/CALG_RSA_KEYX; flags = (bits << 16) | CRYPT_EXPORTABLE, bits 512 to 16384 in
// steps of 8, 0 for 1024.
bool CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);

// PUBLICKEYBLOB: 06 02 00 00 | algorithm | "RSA1" | bit length | public exponent | modulus, all
// little-endian. Two-call size protocol as above.
bool CryptExportKey(HCRYPTKEY key, HCRYPTKEY exportKey, DWORD blobType, DWORD flags, BYTE* data,
                    DWORD* dataLength);

// Imports a PUBLICKEYBLOB as a key of the context (not stored in the container); a blob that is
// short, inconsistent or of another type gives NTE_BAD_DATA or NTE_BAD_TYPE.
bool CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY publicKey, DWORD flags,
                    HCRYPTKEY* key);
bool CryptDestroyKey(HCRYPTKEY key);

// CALG_SHA1 or CALG_SHA_256 (NTE_BAD_ALGID for other algorithms and for SHA-256 with PROV_RSA_FULL).
bool CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
// NTE_BAD_HASH_STATE once the hash was used for a signature or a verification.
bool CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags);
bool CryptDestroyHash(HCRYPTHASH hash);

// Signs the hash with the container's key of that key spec. Two-call size protocol as above.
bool CryptSignHashW(HCRYPTHASH hash, DWORD keySpec, const WCHAR* description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength);
// NTE_BAD_SIGNATURE when the signature does not match the hash under the key.
bool CryptVerifySignatureW(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY publicKey,
                           const WCHAR* description, DWORD flags);

// The folder that holds (or would hold) the container; empty when the provider name and type
// select no provider. For tests and diagnostics: every other access goes through the calls above.
std::string keyContainerFolder(const WCHAR* containerName, const WCHAR* providerName, DWORD providerType);

} // namespace wincrypt_compat
