#pragma once

#include "common/OpenSslPtr.h"
#include "platform/certstore/CryptTypes.h"
#include "platform/certstore/KeyContainer.h"

#include <memory>
#include <vector>

// Certificate stores with the calls, flags and status codes of the Windows certificate stores that
// keystead uses.
//
// - System stores are named ("MY", "CA", "ROOT", any name of letters, digits, '_', '-' and '.',
//   compared without regard to case) in two locations, the current user and the local machine.
//   "MY", "CA" and "ROOT" always exist; another name opened with CERT_STORE_OPEN_EXISTING_FLAG
//   exists only once a certificate was added to it.
// - A system store is read when it is opened; adds and property changes through its handle and its
//   contexts are written to disk at once. A memory store lives as long as its handle.
// - A certificate file that does not hold exactly one DER certificate is skipped.
// - Two certificates "match" when they have the same issuer name and serial number (so also when
//   they are byte for byte the same); the add dispositions act on the matching certificate.
// - The properties are CERT_KEY_PROV_INFO_PROP_ID, which binds a certificate to a key container,
//   and CERT_SHA1_HASH_PROP_ID, the SHA-1 digest of the encoded certificate (read only).
// - Contexts are reference-counted: every context a call hands out is released with
//   CertFreeCertificateContext (the enumeration and find calls release the previous context they
//   are given). A context stays usable after its store's handle was closed.
// - Chains are built from the issuer names and key identifiers over the stores of both locations
//   and an additional store, without any trust decision: the chain ends at a self-signed
//   certificate, at a certificate whose issuer is in no store, or after ten elements.
//
// All calls may be made from any thread.
namespace wincrypt_compat {

struct CertStoreState;
using HCERTSTORE = CertStoreState*;
using HCERTCHAINENGINE = void*;

struct CERT_CONTEXT
{
    DWORD dwCertEncodingType;
    const BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CRYPT_HASH_BLOB
{
    DWORD cbData;
    const BYTE* pbData;
};

struct CRYPT_DATA_BLOB
{
    DWORD cbData;
    BYTE* pbData;
};

// A certificate's binding to the key container that holds its private key. Provider parameters
// are not kept: cProvParam must be 0.
struct CRYPT_KEY_PROV_INFO
{
    WCHAR* pwszContainerName;
    WCHAR* pwszProvName;
    DWORD dwProvType;
    DWORD dwFlags;
    DWORD cProvParam;
    void* rgProvParam;
    DWORD dwKeySpec;
};

struct CERT_CHAIN_ELEMENT
{
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
};

struct CERT_SIMPLE_CHAIN
{
    DWORD cbSize;
    DWORD cElement;
    CERT_CHAIN_ELEMENT** rgpElement;
};

struct CERT_CHAIN_CONTEXT
{
    DWORD cbSize;
    DWORD cChain;
    CERT_SIMPLE_CHAIN** rgpChain;
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

// Usage requirements are not supported: the parameters only carry their size.
struct CERT_CHAIN_PARA
{
    DWORD cbSize;
};

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Store providers and open flags.
constexpr DWORD CERT_STORE_PROV_MEMORY = 2;
constexpr DWORD CERT_STORE_PROV_SYSTEM_W = 10;
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;
constexpr DWORD CERT_SYSTEM_STORE_LOCATION_MASK = 0x00FF0000;
constexpr DWORD CERT_STORE_UPDATE_KEYID_FLAG = 0x00000400;
constexpr DWORD CERT_STORE_CREATE_NEW_FLAG = 0x00002000;
constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x00004000;
constexpr DWORD CERT_STORE_READONLY_FLAG = 0x00008000;
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x00000001;

// Find types.
constexpr DWORD CERT_FIND_ANY = 0;
constexpr DWORD CERT_FIND_SHA1_HASH = 0x00010000;
constexpr DWORD CERT_FIND_EXISTING = 0x000D0000;

// Add dispositions.
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
constexpr DWORD CERT_STORE_ADD_NEWER = 6;

// Properties and names.
constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
constexpr DWORD CERT_SET_KEY_CONTEXT_PROP_ID = 0x00000001;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;

// Export flags.
constexpr DWORD REPORT_NO_PRIVATE_KEY = 0x0001;
constexpr DWORD REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY = 0x0002;
constexpr DWORD EXPORT_PRIVATE_KEYS = 0x0004;
constexpr DWORD PKCS12_INCLUDE_EXTENDED_PROPERTIES = 0x0010;

// CERT_STORE_PROV_SYSTEM_W with `parameter` the store's UTF-16 name, or CERT_STORE_PROV_MEMORY.
// Null on failure: E_INVALIDARG for an unknown provider, location or name, ERROR_FILE_NOT_FOUND for
// a missing store opened with CERT_STORE_OPEN_EXISTING_FLAG, ERROR_ACCESS_DENIED or
// ERROR_PATH_NOT_FOUND when the store's folder cannot be read.
HCERTSTORE CertOpenStore(DWORD storeProvider, DWORD encodingType, HCRYPTPROV provider, DWORD flags,
                         const void* parameter);
bool CertCloseStore(HCERTSTORE store, DWORD flags);

// The next certificate after `previous` (which is released), or the first for null; null with
// CRYPT_E_NOT_FOUND after the last. Certificates read from disk come in file-name order.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);

// CERT_FIND_SHA1_HASH (parameter: CRYPT_HASH_BLOB), CERT_FIND_EXISTING (parameter: a context;
// same encoded bytes) or CERT_FIND_ANY, starting after `previous` (which is released).
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags,
                                          DWORD findType, const void* parameter, PCCERT_CONTEXT previous);

// A context of no store from exactly one DER certificate; CRYPT_E_ASN1_BADTAG otherwise.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD encodedLength);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
bool CertFreeCertificateContext(PCCERT_CONTEXT context);

// Adds a copy of the certificate with its properties. A matching certificate in the store:
// CERT_STORE_ADD_NEW fails with CRYPT_E_EXISTS; CERT_STORE_ADD_USE_EXISTING keeps it (and takes the
// new properties it lacks); CERT_STORE_ADD_REPLACE_EXISTING replaces it; CERT_STORE_ADD_NEWER
// replaces it when the new certificate's notBefore is later, else fails with CRYPT_E_EXISTS.
// `stored` (optional) receives the store's context.
bool CertAddCertificateContextToStore(HCERTSTORE store, PCCERT_CONTEXT context, DWORD disposition,
                                      PCCERT_CONTEXT* stored);

// CERT_KEY_PROV_INFO_PROP_ID: a CRYPT_KEY_PROV_INFO with its strings in the same buffer;
// CRYPT_E_NOT_FOUND when the certificate has no binding. CERT_SHA1_HASH_PROP_ID: the 20 bytes of the
// SHA-1 digest of the encoded certificate. Two-call size protocol.
bool CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data,
                                       DWORD* dataLength);
// Sets (null data: removes) the binding. On a context of a system store the change is written at
// once; E_ACCESSDENIED for a store opened read-only.
bool CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, DWORD flags,
                                       const void* data);

// CERT_NAME_SIMPLE_DISPLAY_TYPE of the subject: its CN, else OU, else O, else e-mail address, else
// an RFC 822 alternative name, else its first attribute. Returns the characters written or
// needed, terminator included; 1 (an empty text) when there is no name.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typeParameter,
                         WCHAR* name, DWORD nameLength);

bool CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT context, const FILETIME* time,
                             HCERTSTORE additionalStore, const CERT_CHAIN_PARA* parameters, DWORD flags,
                             void* reserved, PCCERT_CHAIN_CONTEXT* chain);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain);

// A PKCS#12 file of the store's certificates under the password. With EXPORT_PRIVATE_KEYS the
// first certificate whose bound key may be exported goes in with that key; a key that is missing
// or may not be exported is left out unless REPORT_NO_PRIVATE_KEY or
// REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY ask for a failure (NTE_NO_KEY, NTE_BAD_KEY_STATE).
// Two-call size protocol on `blob`.
bool PFXExportCertStoreEx(HCERTSTORE store, CRYPT_DATA_BLOB* blob, const WCHAR* password, void* reserved,
                          DWORD flags);

// The key context of the certificate's bound container: CRYPT_E_NO_KEY_PROPERTY without a binding,
// else the status of opening the container or finding its key. The caller releases the provider.
bool CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD flags, void* reserved,
                                       HCRYPTPROV* provider, DWORD* keySpec, bool* callerMustFree);

// Not a call of the Windows stores: the context's certificate as this layer decoded it when it read
// the store, without its public key (see KeylessCertificate), in a reference of the caller's own;
// null for an unknown context. A caller that lists a store takes it instead of decoding the
// encoded bytes again; a layer over the Windows stores would decode pbCertEncoded here.
X509Ptr CertDecodedCertificate(PCCERT_CONTEXT context);

// Not a call of the Windows stores either: the context's encoded certificate, the bytes
// pbCertEncoded points to, in a share of the caller's own that keeps them whatever the store does
// afterwards; null for an unknown context. A caller that keeps the certificates of a listing keeps
// their bytes this way instead of a copy of each, and decodes one when it needs it.
std::shared_ptr<const std::vector<BYTE>> CertSharedEncoding(PCCERT_CONTEXT context);

void* CryptMemAlloc(DWORD size);
void CryptMemFree(void* memory);

} // namespace wincrypt_compat
