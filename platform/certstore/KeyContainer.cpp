/*
 * Implements the provider, key and hash calls over file-backed key containers, using OpenSSL for
 * RSA and digests. A provider handle holds the chosen provider and its container folder. Key and
 * hash objects hold a shared_ptr to their provider, so releasing the context does not free what
 * they use. Every handle is registered in one of three process-wide HandleTables, and each call
 * looks its handle up before using it. The usual order is: acquire a context, then generate or get
 * a key, create and feed a hash, sign or verify, and destroy or release the handles. Signing loads
 * the private key from the container files on each call.
 */
#include "platform/certstore/KeyContainer.h"

#include "common/OpenSslPtr.h"
#include "platform/certstore/HandleTable.h"
#include "platform/certstore/KeyFiles.h"
#include "platform/certstore/StoreFiles.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace wincrypt_compat {

struct CryptProvider
{
    keyfiles::ProviderChoice choice;
    std::string folder;
};

// `algorithm` is CALG_RSA_SIGN or CALG_RSA_KEYX. It is recorded when the key is made and written
// into exported blobs.
struct CryptKey
{
    std::shared_ptr<CryptProvider> provider;
    EvpPkeyPtr key;
    ALG_ID algorithm = 0;
};

// Once sign or verify finishes the digest, `finished` is set and `value` holds the result. Later
// calls reuse that value, and further data is refused.
struct CryptHash
{
    std::shared_ptr<CryptProvider> provider;
    const EVP_MD* digest = nullptr;
    EvpMdCtxPtr context;
    bool finished = false;
    std::vector<unsigned char> value;
};

namespace {

// The blob layout: byte 0 is the blob type, byte 1 the version, bytes 2–3 are zero. Then come
// little-endian 32-bit fields at offsets 4 (algorithm), 8 (magic), 12 (bit length) and 16 (public
// exponent). The modulus follows in little-endian order.
constexpr DWORD BlobHeaderSize = 20;
constexpr DWORD RsaPublicMagic = 0x31415352; // "RSA1"
constexpr BYTE BlobVersion = 2;
// MinimumKeyBits and DefaultKeyBits bound only CryptGenKey. MaximumKeyBits also bounds the bit
// length of an imported blob.
constexpr DWORD MinimumKeyBits = 512;
constexpr DWORD MaximumKeyBits = 16384;
constexpr DWORD DefaultKeyBits = 1024;

// Function-local statics are built on first use, and their initialisation is thread-safe in C++11.
HandleTable<CryptProvider>& providers()
{
    static HandleTable<CryptProvider> table;
    return table;
}

HandleTable<CryptKey>& keys()
{
    static HandleTable<CryptKey> table;
    return table;
}

HandleTable<CryptHash>& hashes()
{
    static HandleTable<CryptHash> table;
    return table;
}

// Our failures are reported through the last error; what OpenSSL queued on the way must not be
// read later as the failure of someone else's OpenSSL call.
bool fail(DWORD code)
{
    ERR_clear_error();
    // fail returns false, so callers can write `return fail(code);`.
    SetLastError(code);
    return false;
}

// Writes the low byte first. For example, 0x00002400 is written as 00 24 00 00.
void putLittleEndian32(BYTE* out, DWORD value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

DWORD getLittleEndian32(const BYTE* in)
{
    return DWORD(in[0]) | DWORD(in[1]) << 8 | DWORD(in[2]) << 16 | DWORD(in[3]) << 24;
}

// The two-call protocol of every variable-length output: a null buffer asks for the size, a short
// buffer is refused with the size needed.
bool deliver(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataLength)
{
    // Without somewhere to report the size, neither query nor copy is possible.
    if (dataLength == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        *dataLength = needed;
        return true;
    }
    // For example, a provider name "abc" needs 4 bytes with its NUL. A 3-byte buffer gets
    // ERROR_MORE_DATA, and *dataLength is set to 4.
    if (*dataLength < needed) {
        *dataLength = needed;
        return fail(ERROR_MORE_DATA);
    }
    std::copy(bytes.begin(), bytes.end(), data);
    *dataLength = needed;
    return true;
}

// Maps the key files' state to a status. An unknown key spec or a missing key gives NTE_NO_KEY; a
// damaged key, or any state not listed, gives NTE_BAD_KEY_STATE. The exportable flag read from the
// files is not used here.
DWORD loadContainerKey(const CryptProvider& provider, DWORD keySpec, EvpPkeyPtr& key)
{
    if (!keyfiles::isKeySpec(keySpec)) {
        return NTE_NO_KEY;
    }
    bool exportable = false;
    switch (keyfiles::loadKey(provider.folder, keySpec, key, exportable)) {
    case keyfiles::KeyState::Present:
        return ERROR_SUCCESS;
    case keyfiles::KeyState::Missing:
        return NTE_NO_KEY;
    case keyfiles::KeyState::Damaged:
        break;
    }
    return NTE_BAD_KEY_STATE;
}

// The handle returned is the new object's address, as registered in the key table.
HCRYPTKEY addKey(const std::shared_ptr<CryptProvider>& provider, EvpPkeyPtr key, ALG_ID algorithm)
{
    auto object = std::make_shared<CryptKey>();
    object->provider = provider;
    object->key = std::move(key);
    object->algorithm = algorithm;
    return keys().add(std::move(object));
}

// Finalises the digest only once. If finalising fails, `finished` stays false.
bool finishHash(CryptHash& hash)
{
    if (hash.finished) {
        return true;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash.context.get(), digest, &length) != 1) {
        return false;
    }
    hash.value.assign(digest, digest + length);
    hash.finished = true;
    return true;
}

// Sets up PKCS#1 v1.5 padding with `digest` named, so signing a raw digest wraps it in that
// digest's DigestInfo.
EvpPkeyCtxPtr rsaContext(EVP_PKEY* key, const EVP_MD* digest, bool sign)
{
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context) {
        return nullptr;
    }
    const int init = sign ? EVP_PKEY_sign_init(context.get()) : EVP_PKEY_verify_init(context.get());
    if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), digest) != 1) {
        return nullptr;
    }
    return context;
}

EvpPkeyPtr rsaPublicKey(const BIGNUM* modulus, const BIGNUM* exponent)
{
    OsslParamBldPtr build(OSSL_PARAM_BLD_new());
    if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent) != 1) {
        return nullptr;
    }
    OsslParamPtr params(OSSL_PARAM_BLD_to_param(build.get()));
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return EvpPkeyPtr(key);
}

} // namespace

bool CryptAcquireContextW(HCRYPTPROV* provider, const WCHAR* containerName, const WCHAR* providerName,
                          DWORD providerType, DWORD flags)
{
    // *provider is cleared before any other check, so every failure that follows leaves it null.
    if (provider == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *provider = nullptr;
    // CRYPT_NEWKEYSET is the only flag accepted.
    if ((flags & ~CRYPT_NEWKEYSET) != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    auto object = std::make_shared<CryptProvider>();
    // The provider is chosen before the container name is checked, so a bad provider name or type
    // is reported first.
    const DWORD status = keyfiles::chooseProvider(utf8FromWide(providerName), providerType, object->choice);
    if (status != ERROR_SUCCESS) {
        return fail(status);
    }
    const std::string container = utf8FromWide(containerName);
    // A null or empty container name becomes empty UTF-8, and both are refused.
    if (container.empty()) {
        return fail(NTE_BAD_KEYSET_PARAM);
    }
    object->folder = keyfiles::containerFolder(object->choice, container);
    if (object->folder.empty()) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    if ((flags & CRYPT_NEWKEYSET) != 0) {
        // The parent folder is the path up to the last '/'. It is made, if needed, before the
        // container folder itself.
        const std::string parent = object->folder.substr(0, object->folder.find_last_of('/'));
        const DWORD made = files::makePrivateFolder(parent);
        if (made != ERROR_SUCCESS) {
            return fail(made);
        }
        // The container folder gets owner-only permissions. One that already exists makes the call
        // fail with NTE_EXISTS rather than opening it.
        if (::mkdir(object->folder.c_str(), S_IRWXU) != 0) {
            return fail(errno == EEXIST ? NTE_EXISTS : files::statusFromErrno(errno, NTE_FAIL));
        }
    } else {
        struct stat info
        {
        };
        // Without CRYPT_NEWKEYSET, the container must already exist as a directory.
        if (::stat(object->folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return fail(NTE_BAD_KEYSET);
        }
    }
    *provider = providers().add(std::move(object));
    return true;
}

bool CryptReleaseContext(HCRYPTPROV provider, DWORD flags)
{
    // Flags are checked before the handle, so a nonzero value is refused even for an unknown
    // handle. Key and hash objects made from this provider keep it alive after it is removed.
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    return providers().remove(provider) ? true : fail(ERROR_INVALID_HANDLE);
}

bool CryptGetProvParam(HCRYPTPROV provider, DWORD parameter, BYTE* data, DWORD* dataLength, DWORD flags)
{
    const std::shared_ptr<CryptProvider> object = providers().find(provider);
    if (!object) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    if (parameter != PP_NAME) {
        return fail(NTE_BAD_TYPE);
    }
    // The provider name comes back as NUL-terminated bytes, through deliver's size-query protocol.
    std::vector<BYTE> name(object->choice.name.begin(), object->choice.name.end());
    name.push_back(0);
    return deliver(name, data, dataLength);
}

bool CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key)
{
    if (key == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *key = nullptr;
    const std::shared_ptr<CryptProvider> object = providers().find(provider);
    if (!object) {
        return fail(ERROR_INVALID_HANDLE);
    }
    EvpPkeyPtr privateKey;
    // The key is read from the container files on each call. The algorithm recorded follows the
    // key spec.
    const DWORD status = loadContainerKey(*object, keySpec, privateKey);
    if (status != ERROR_SUCCESS) {
        return fail(status);
    }
    *key = addKey(object, std::move(privateKey), keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX);
    return true;
}

bool CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key)
{
    if (key == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *key = nullptr;
    const std::shared_ptr<CryptProvider> object = providers().find(provider);
    if (!object) {
        return fail(ERROR_INVALID_HANDLE);
    }
    DWORD keySpec = 0;
    // Accepts either a key spec or the matching RSA algorithm identifier.
    if (algorithm == AT_SIGNATURE || algorithm == CALG_RSA_SIGN) {
        keySpec = AT_SIGNATURE;
    } else if (algorithm == AT_KEYEXCHANGE || algorithm == CALG_RSA_KEYX) {
        keySpec = AT_KEYEXCHANGE;
    } else {
        return fail(NTE_BAD_ALGID);
    }
    // Only the low 16 bits are flags, and only CRYPT_EXPORTABLE is allowed among them. The high 16
    // bits give the key length.
    if ((flags & 0xFFFF & ~CRYPT_EXPORTABLE) != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    // For example, flags of 2048 << 16 give a 2048-bit key, and zero in the high bits gives 1024.
    // A length such as 1001 fails the multiple-of-8 test.
    DWORD bits = flags >> 16;
    if (bits == 0) {
        bits = DefaultKeyBits;
    }
    if (bits < MinimumKeyBits || bits > MaximumKeyBits || bits % 8 != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    EvpPkeyPtr generated(EVP_RSA_gen(bits));
    if (!generated) {
        return fail(NTE_FAIL);
    }
    // The key is saved in the container before a handle is made. If saving fails, no handle is
    // returned.
    const DWORD status =
        keyfiles::saveKey(object->folder, keySpec, generated.get(), (flags & CRYPT_EXPORTABLE) != 0);
    if (status != ERROR_SUCCESS) {
        return fail(status);
    }
    *key = addKey(object, std::move(generated), keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX);
    return true;
}

bool CryptExportKey(HCRYPTKEY key, HCRYPTKEY exportKey, DWORD blobType, DWORD flags, BYTE* data,
                    DWORD* dataLength)
{
    const std::shared_ptr<CryptKey> object = keys().find(key);
    // Only unwrapped export is handled, so a non-null export key is refused.
    if (!object || exportKey != nullptr) {
        return fail(NTE_BAD_KEY);
    }
    if (blobType != PUBLICKEYBLOB) {
        return fail(NTE_BAD_TYPE);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    // Only the public parts are read, so a key from CryptGetUserKey exports its public half.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(object->key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(object->key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    const BignumPtr modulus(n);
    const BignumPtr exponent(e);
    // The blob keeps the exponent in 32 bits; a larger one cannot be exported in this form.
    if (!modulus || !exponent || BN_num_bits(exponent.get()) > 32) {
        return fail(NTE_BAD_KEY);
    }
    const int bits = EVP_PKEY_get_bits(object->key.get());
    // For example, a 2048-bit key gives 256 modulus bytes and a 276-byte blob.
    const DWORD modulusBytes = (static_cast<DWORD>(bits) + 7) / 8;
    std::vector<BYTE> blob(BlobHeaderSize + modulusBytes, 0);
    blob[0] = static_cast<BYTE>(PUBLICKEYBLOB);
    blob[1] = BlobVersion;
    putLittleEndian32(&blob[4], object->algorithm);
    putLittleEndian32(&blob[8], RsaPublicMagic);
    putLittleEndian32(&blob[12], static_cast<DWORD>(bits));
    putLittleEndian32(&blob[16], static_cast<DWORD>(BN_get_word(exponent.get())));
    // The modulus is written little-endian and zero-padded to the full byte count.
    if (BN_bn2lebinpad(modulus.get(), &blob[BlobHeaderSize], static_cast<int>(modulusBytes)) < 0) {
        return fail(NTE_FAIL);
    }
    return deliver(blob, data, dataLength);
}

bool CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY publicKey, DWORD flags,
                    HCRYPTKEY* key)
{
    if (key == nullptr || data == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *key = nullptr;
    const std::shared_ptr<CryptProvider> object = providers().find(provider);
    if (!object) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (publicKey != nullptr) {
        return fail(NTE_BAD_KEY);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    // Every field is checked against the length before it is read.
    if (dataLength < BlobHeaderSize) {
        return fail(NTE_BAD_DATA);
    }
    if (data[0] != PUBLICKEYBLOB) {
        return fail(NTE_BAD_TYPE);
    }
    const ALG_ID algorithm = getLittleEndian32(&data[4]);
    if (algorithm != CALG_RSA_SIGN && algorithm != CALG_RSA_KEYX) {
        return fail(NTE_BAD_ALGID);
    }
    const DWORD bits = getLittleEndian32(&data[12]);
    const DWORD exponentValue = getLittleEndian32(&data[16]);
    if (data[1] != BlobVersion || getLittleEndian32(&data[8]) != RsaPublicMagic || bits == 0 ||
        bits > MaximumKeyBits || exponentValue == 0) {
        return fail(NTE_BAD_DATA);
    }
    // The blob's bit count only sizes the modulus that is read. The key's own length comes from
    // the modulus value. For example, 2048 bits need 256 bytes after the header; bytes beyond
    // those are ignored.
    const DWORD modulusBytes = (bits + 7) / 8;
    // The subtraction does not wrap, because dataLength was already checked to be at least 20.
    if (dataLength - BlobHeaderSize < modulusBytes) {
        return fail(NTE_BAD_DATA);
    }
    const BignumPtr modulus(BN_lebin2bn(&data[BlobHeaderSize], static_cast<int>(modulusBytes), nullptr));
    const BignumPtr exponent(BN_new());
    if (!modulus || !exponent || BN_set_word(exponent.get(), exponentValue) != 1) {
        return fail(NTE_FAIL);
    }
    EvpPkeyPtr imported = rsaPublicKey(modulus.get(), exponent.get());
    if (!imported) {
        return fail(NTE_BAD_DATA);
    }
    *key = addKey(object, std::move(imported), algorithm);
    return true;
}

bool CryptDestroyKey(HCRYPTKEY key)
{
    return keys().remove(key) ? true : fail(NTE_BAD_KEY);
}

bool CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash)
{
    if (hash == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    *hash = nullptr;
    const std::shared_ptr<CryptProvider> object = providers().find(provider);
    if (!object) {
        return fail(ERROR_INVALID_HANDLE);
    }
    if (key != nullptr) {
        return fail(NTE_BAD_KEY);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    auto created = std::make_shared<CryptHash>();
    created->provider = object;
    // SHA-1 is accepted for every provider. SHA-256 is accepted only when the chosen provider type
    // is PROV_RSA_AES.
    if (algorithm == CALG_SHA1) {
        created->digest = EVP_sha1();
    } else if (algorithm == CALG_SHA_256 && object->choice.type == PROV_RSA_AES) {
        created->digest = EVP_sha256();
    } else {
        return fail(NTE_BAD_ALGID);
    }
    created->context.reset(EVP_MD_CTX_new());
    if (!created->context || EVP_DigestInit_ex(created->context.get(), created->digest, nullptr) != 1) {
        return fail(NTE_FAIL);
    }
    *hash = hashes().add(std::move(created));
    return true;
}

bool CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags)
{
    const std::shared_ptr<CryptHash> object = hashes().find(hash);
    if (!object) {
        return fail(NTE_BAD_HASH);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    // A null pointer is accepted with length zero, and the call is then a no-op.
    if (data == nullptr && dataLength != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // After sign or verify has finished the hash, it takes no more data.
    if (object->finished) {
        return fail(NTE_BAD_HASH_STATE);
    }
    if (dataLength != 0 && EVP_DigestUpdate(object->context.get(), data, dataLength) != 1) {
        return fail(NTE_FAIL);
    }
    return true;
}

bool CryptDestroyHash(HCRYPTHASH hash)
{
    return hashes().remove(hash) ? true : fail(NTE_BAD_HASH);
}

bool CryptSignHashW(HCRYPTHASH hash, DWORD keySpec, const WCHAR* description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength)
{
    const std::shared_ptr<CryptHash> object = hashes().find(hash);
    if (!object) {
        return fail(NTE_BAD_HASH);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    if (signatureLength == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    EvpPkeyPtr privateKey;
    const DWORD status = loadContainerKey(*object->provider, keySpec, privateKey);
    if (status != ERROR_SUCCESS) {
        return fail(status);
    }
    // The size query and the short-buffer check happen before finishHash, so asking for the size
    // leaves the hash open to more data.
    const DWORD size = static_cast<DWORD>(EVP_PKEY_get_size(privateKey.get()));
    if (signature == nullptr) {
        *signatureLength = size;
        return true;
    }
    if (*signatureLength < size) {
        *signatureLength = size;
        return fail(ERROR_MORE_DATA);
    }
    const EvpPkeyCtxPtr context = rsaContext(privateKey.get(), object->digest, true);
    size_t length = size;
    if (!context || !finishHash(*object) ||
        EVP_PKEY_sign(context.get(), signature, &length, object->value.data(), object->value.size()) != 1) {
        return fail(NTE_FAIL);
    }
    // OpenSSL gives the signature big-endian; it is returned in little-endian byte order.
    std::reverse(signature, signature + length);
    *signatureLength = static_cast<DWORD>(length);
    return true;
}

bool CryptVerifySignatureW(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY publicKey,
                           const WCHAR* description, DWORD flags)
{
    const std::shared_ptr<CryptHash> object = hashes().find(hash);
    if (!object) {
        return fail(NTE_BAD_HASH);
    }
    // Any registered key handle is accepted, including one holding a private key.
    const std::shared_ptr<CryptKey> key = keys().find(publicKey);
    if (!key) {
        return fail(NTE_BAD_KEY);
    }
    if (flags != 0) {
        return fail(NTE_BAD_FLAGS);
    }
    if (signature == nullptr && signatureLength != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    std::vector<BYTE> bigEndian(signature, signature + signatureLength);
    // The signature arrives in little-endian order and is reversed to the big-endian order OpenSSL
    // verifies.
    std::reverse(bigEndian.begin(), bigEndian.end());
    const EvpPkeyCtxPtr context = rsaContext(key->key.get(), object->digest, false);
    // The hash is finished even if verification then fails, so it takes no more data after this
    // call.
    if (!context || !finishHash(*object)) {
        return fail(NTE_FAIL);
    }
    if (EVP_PKEY_verify(context.get(), bigEndian.data(), bigEndian.size(), object->value.data(),
                        object->value.size()) != 1) {
        // A signature that does not verify gives NTE_BAD_SIGNATURE. A failure to set up the check
        // gives NTE_FAIL.
        return fail(NTE_BAD_SIGNATURE);
    }
    return true;
}

// Computes the same folder that CryptAcquireContextW would use, without opening a handle or
// touching the disk. The result is empty when the provider name or type is not accepted.
std::string keyContainerFolder(const WCHAR* containerName, const WCHAR* providerName, DWORD providerType)
{
    keyfiles::ProviderChoice choice;
    if (keyfiles::chooseProvider(utf8FromWide(providerName), providerType, choice) != ERROR_SUCCESS) {
        return {};
    }
    return keyfiles::containerFolder(choice, utf8FromWide(containerName));
}

} // namespace wincrypt_compat
