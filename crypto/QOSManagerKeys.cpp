// Software keys and signing of QOSManager's source.

#include "crypto/QOSManager.h"

#include "crypto/CertStorePtr.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace wc = wincrypt_compat;

namespace {

constexpr int Category = ModeExpert;

// PUBLICKEYBLOB: an 8-byte header, "RSA1", the bit length, the public exponent, then the modulus,
// all little-endian.
constexpr int BlobHeaderSize = 20;
// Offsets of the bit length and the exponent in a PUBLICKEYBLOB. Both lie within the 20-byte
// header, which generatekeyPair checks for before reading them.
constexpr int BlobBitLengthOffset = 12;
constexpr int BlobExponentOffset = 16;
// generatekeyPair refuses keys shorter than this with NTE_BAD_LEN.
constexpr wc::DWORD MinimumKeyBits = 128;
// Bytes reserved for the provider name, which signData reads only to log it.
constexpr wc::DWORD ProviderNameCapacity = 1000;

// The name setKeyProviderToEnhancedRsaAes writes into a certificate's key binding, together with
// type PROV_RSA_AES.
const char EnhancedRsaAesProvider[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// A UTF-16 copy whose length counts no terminator; c_str() still supplies one for the API calls.
std::u16string wideOf(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Reads four bytes at `offset`, least significant first: 00 08 00 00 gives 2048. The caller must
// make sure that offset + 4 is within the array.
wc::DWORD readLittleEndian32(const QByteArray& bytes, int offset)
{
    wc::DWORD value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// The exponent as big-endian bytes without leading zeros (65537 gives 01 00 01, 3 gives 03).
QByteArray exponentBytes(wc::DWORD exponent)
{
    // Bytes come out most significant first, and leading zero bytes are skipped; an exponent of 0
    // gives an empty array.
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((exponent >> shift) & 0xFF);
        if (!bytes.isEmpty() || byte != 0) {
            bytes.append(byte);
        }
    }
    return bytes;
}

// Makes two calls: the first only asks for the size, the second writes into a zeroed buffer of
// that size. Each failure is logged with its own message and its code returned.
std::uint32_t exportPublicBlob(wc::HCRYPTKEY key, QByteArray& blob, const char* sizeFailure,
                               const char* exportFailure)
{
    wc::DWORD length = 0;
    if (!wc::CryptExportKey(key, nullptr, wc::PUBLICKEYBLOB, 0, nullptr, &length)) {
        return printLastError(sizeFailure);
    }
    blob.fill('\0', static_cast<int>(length));
    if (!wc::CryptExportKey(key, nullptr, wc::PUBLICKEYBLOB, 0, reinterpret_cast<wc::BYTE*>(blob.data()),
                            &length)) {
        return printLastError(exportFailure);
    }
    // The second call may report fewer bytes than the first announced, so the blob is trimmed to
    // what was written.
    blob.resize(static_cast<int>(length));
    return 0;
}

// Logs a failed release step; the code only counts for callers that record it.
std::uint32_t releaseProvider(CryptProviderPtr& provider, const char* success, const char* failure)
{
    if (!provider) {
        return 0;
    }
    // Ownership is given up before the release call, so the pointer never releases the handle
    // again, whether or not the call succeeds.
    if (wc::CryptReleaseContext(provider.release(), 0)) {
        LOG_INFO << success;
        return 0;
    }
    return printLastError(failure);
}

std::uint32_t destroyKey(CryptKeyPtr& key)
{
    if (!key) {
        return 0;
    }
    // As with the provider, the handle leaves the pointer before it is destroyed, so a failed
    // destroy is not retried.
    if (wc::CryptDestroyKey(key.release())) {
        LOG_INFO << "[CAPI] The key object has been destroyed SUCCESSFULLY.";
        return 0;
    }
    return printLastError(
        "[CAPI] An unexpected error occurred during destroy key object. ERROR CryptoApi (0x%1)");
}

std::uint32_t destroyHash(CryptHashPtr& hash)
{
    if (!hash) {
        return 0;
    }
    // Same hand-over as for keys: the pointer is emptied before the destroy call.
    if (wc::CryptDestroyHash(hash.release())) {
        LOG_INFO << "[CAPI] The hash object has been destroyed SUCESSFULY.";
        return 0;
    }
    return printLastError(
        "[CAPI] An unexpected error occurred during destroy hash object. ERROR CryptoApi (0x%1)");
}

// `created` tells whether the hash exists. On failure the returned pointer holds null, and the
// caller must check `created` before using it.
CryptHashPtr hashOf(wc::HCRYPTPROV provider, wc::ALG_ID algorithm, bool& created)
{
    wc::HCRYPTHASH raw = nullptr;
    created = wc::CryptCreateHash(provider, algorithm, nullptr, 0, &raw);
    CryptHashPtr hash(raw);
    return hash;
}

// Adds the whole array to the hash in one call. On failure it returns false and leaves the error
// for printLastError.
bool hashData(wc::HCRYPTHASH hash, const QByteArray& data)
{
    return wc::CryptHashData(hash, reinterpret_cast<const wc::BYTE*>(data.constData()),
                             static_cast<wc::DWORD>(data.size()), 0);
}

// Acquires the container for generatekeyPair, creating it when it does not exist yet.
std::uint32_t openOrCreateContainer(const QString& containerName, CryptProviderPtr& provider)
{
    const std::u16string container = wideOf(containerName);
    wc::HCRYPTPROV raw = nullptr;
    // First tries to open an existing container with the default provider of type PROV_RSA_AES.
    if (wc::CryptAcquireContextW(&raw, container.c_str(), nullptr, wc::PROV_RSA_AES, 0)) {
        provider.reset(raw);
        LOG_INFO
            << "[CAPI] Default context was found SUCCESSFULLY and a handler to MyKeyContainer was received.";
        return 0;
    }
    // Only NTE_BAD_KEYSET, a container that does not exist, leads to creating one; any other
    // failure is returned.
    if (wc::GetLastError() != wc::NTE_BAD_KEYSET) {
        return printLastError(
            "[CAPI] An unxpected ERROR occurred during acquire context. ERROR CryptoApi (0x%1)");
    }
    LOG_DEBUG << "[CAPI] No default container was found. Attempt to create it.";
    LOG_DEBUG << "Creating new key container.";
    // CRYPT_NEWKEYSET makes a new container of the same name. If that fails, nothing is acquired
    // and `provider` stays empty.
    if (!wc::CryptAcquireContextW(&raw, container.c_str(), nullptr, wc::PROV_RSA_AES, wc::CRYPT_NEWKEYSET)) {
        return printLastError("[CAPI] Could not create the default ,key container. ERROR CryptoApi (0x%1)");
    }
    provider.reset(raw);
    LOG_INFO << "[CAPI] The key container was created SUCCESSFULLY.";
    return 0;
}

// The container's signature key, whatever its size, or a new one of `bits` bits when there is none
// yet: an order's container holds the order's key.
std::uint32_t signatureKey(wc::HCRYPTPROV provider, unsigned bits, CryptKeyPtr& key)
{
    LOG_DEBUG << "Getting a key pair.";
    wc::HCRYPTKEY raw = nullptr;
    // An existing signature key is returned whatever its size; `bits` only matters when a key is
    // made.
    if (wc::CryptGetUserKey(provider, wc::AT_SIGNATURE, &raw)) {
        key.reset(raw);
        LOG_INFO << "[CAPI] A signature key is available.";
        return 0;
    }
    // The code is saved before logging, since the log call can change the last error.
    const wc::DWORD error = wc::GetLastError();
    printLastError("[CAPI] A key pair is NOT available. ERROR CryptoApi (0x%1)");
    // NTE_NO_KEY, or no code at all, means there is no key yet. Any other code is restored as the
    // last error, so the second log reports it and returns it.
    if (error != wc::NTE_NO_KEY && error != 0) {
        wc::SetLastError(error);
        return printLastError(
            "[CAPI] An unxpected ERROR occurred getting a signature key. ERROR CryptoApi (0x%1)");
    }
    LOG_INFO << "[CAPI] The signature key does NOT exist. Creating a signature key pair.";
    // The key length goes in the upper 16 bits of the flags: 2048 bits gives 0x08000000.
    // CRYPT_EXPORTABLE is added so the key can be exported later.
    if (!wc::CryptGenKey(provider, wc::AT_SIGNATURE,
                         (static_cast<wc::DWORD>(bits) << 16) | wc::CRYPT_EXPORTABLE, &raw)) {
        return printLastError(
            "[CAPI] An unxpected ERROR occurred creating a signature key. ERROR CryptoApi (0x%1)");
    }
    key.reset(raw);
    LOG_INFO << "[CAPI] The key pair was created SUCCESSFULLY.";
    return 0;
}

} // namespace

std::uint32_t generatekeyPair(QList<QByteArray>& out, unsigned bits, QString containerName)
{
    TRACE_SCOPE(Category);
    // Records the code in the trace scope and passes it through, so every return reports the same
    // value it traces.
    const auto finish = [&](std::uint32_t result) {
        scope.result = static_cast<int>(result);
        return result;
    };
    LOG_DEBUG << "The container will be created and key pair generated.";
    LOG_DEBUG << "Name of container = " << containerName;
    LOG_DEBUG << "Getting a handle to the default PROV_RSA_AES provider.";
    CryptProviderPtr provider;
    std::uint32_t result = openOrCreateContainer(containerName, provider);
    if (result != 0) {
        return finish(result);
    }
    LOG_DEBUG << "[CAPI] Getting or generating key pair of the container obtained above.";
    CryptKeyPtr key;
    result = signatureKey(provider.get(), bits, key);
    if (result != 0) {
        return finish(result);
    }

    LOG_DEBUG << "Getting lenght of the public key.";
    QByteArray blob;
    result = exportPublicBlob(
        key.get(), blob,
        "[CAPI] An unxpected ERROR occurred getting a lenght of the public key. ERROR CryptoApi (0x%1)",
        "[CAPI] An unxpected ERROR occurred exporting public key. ERROR CryptoApi (0x%1)");
    if (result != 0) {
        return finish(result);
    }
    LOG_INFO << "[CAPI] The lenght of the public key was obtained SUCCESSFULLY.";
    LOG_DEBUG << "Alloc memory for the public key.";
    LOG_DEBUG << "Exporting public key.";
    LOG_INFO << "[CAPI] The public key was exported SUCCESSFULLY.";

    // Every field is checked against the blob's length before it is read.
    if (blob.size() < BlobHeaderSize) {
        LOG_WARN << "[CAPI] An unxpected ERROR occurred. The Lenght of public key is less than your "
                    "structure size.";
        return finish(wc::NTE_BAD_DATA);
    }
    const wc::DWORD bitLength = readLittleEndian32(blob, BlobBitLengthOffset);
    LOG_DEBUG << "Size of the key = " << bitLength;
    // A bit length under 128 is refused before it is used to size the modulus.
    if (bitLength < MinimumKeyBits) {
        LOG_WARN << QString("[CAPI] The key of %1 bits is too small.").arg(bitLength);
        return finish(wc::NTE_BAD_LEN);
    }
    LOG_DEBUG << "Value of BLOB in Hexa = " << blob.toHex();
    // The modulus takes bitLength / 8 bytes after the header: a 2048-bit key needs 256 bytes, so
    // the blob must hold at least 276.
    const int modulusLength = static_cast<int>(bitLength / 8);
    if (blob.size() - BlobHeaderSize < modulusLength) {
        LOG_WARN
            << QString(
                   "[CAPI] Check if the size of the public key is less than your structure .ERROR CryptoApi "
                   "(0x%1)")
                   .arg(hexCode(wc::NTE_BAD_DATA));
        return finish(wc::NTE_BAD_DATA);
    }
    QByteArray modulus = blob.mid(BlobHeaderSize, modulusLength);
    // The blob stores the modulus least significant byte first; reversing it gives the big-endian
    // order the caller receives.
    std::reverse(modulus.begin(), modulus.end());
    LOG_DEBUG << "Value of Modulus BIG ENDIAN in Hexa = " << modulus.toHex();
    // The exponent is read from its 4-byte field and shortened: 65537 comes back as 01 00 01.
    const QByteArray exponent = exponentBytes(readLittleEndian32(blob, BlobExponentOffset));

    try {
        LOG_DEBUG << "Destroying all objects.";
        // The key is destroyed before the provider that made it is released. Codes from either
        // step are logged but not returned, so the call still succeeds once the public key has
        // been read.
        destroyKey(key);
        releaseProvider(provider, "[CAPI] The Context has been released SUCCESSFULLY.",
                        "[CAPI] An unexpected error occurred during release Context. ERROR CryptoApi (0x%1)");
    } catch (const std::exception& error) {
        LOG_WARN << "[CAPI] An unexpected error occurred. UNEXPECTED ERROR = " << error.what();
    }

    // Appends the modulus, then the exponent, after whatever `out` already holds; the logs below
    // read these last two entries.
    out.append(modulus);
    out.append(exponent);
    LOG_DEBUG << "Value of Modulus = " << out.at(out.size() - 2).toBase64();
    LOG_DEBUG << "Value of Public exponent = " << out.last().toBase64();
    return finish(0);
}

std::uint32_t signData(QByteArray data, QByteArray& signature, QString containerName, QString providerName,
                       unsigned providerType, unsigned keySpec)
{
    TRACE_SCOPE(Category);
    const auto finish = [&](std::uint32_t result) {
        scope.result = static_cast<int>(result);
        return result;
    };
    LOG_DEBUG << "Size (BYTE Pointer) of the data to sign = " << data.size();
    const std::u16string container = wideOf(containerName);
    const std::u16string provider = wideOf(providerName);
    wc::HCRYPTPROV rawProvider = nullptr;
    // An empty provider name passes null, which selects the default provider of `providerType`.
    // The container is only opened here, never created.
    if (!wc::CryptAcquireContextW(&rawProvider, container.c_str(),
                                  providerName.isEmpty() ? nullptr : provider.c_str(), providerType, 0)) {
        return finish(printLastError("[CAPI] Error while acquiring context."));
    }
    CryptProviderPtr context(rawProvider);
    LOG_INFO << "Get a handle to the default '" << providerType << "' provider with SUCCESS.";

    std::uint32_t result = 0;
    QByteArray name(static_cast<int>(ProviderNameCapacity), '\0');
    wc::DWORD nameLength = ProviderNameCapacity;
    // The provider name is read only to be logged. If that fails, its code is kept in `result` and
    // signing goes on. That code is returned at the end unless a later cleanup code replaces it.
    if (wc::CryptGetProvParam(context.get(), wc::PP_NAME, reinterpret_cast<wc::BYTE*>(name.data()),
                              &nameLength, 0)) {
        LOG_DEBUG << "CryptGetProvParam succeeded.";
        LOG_DEBUG << QString("Provider name: %1\n").arg(QString::fromLatin1(name.constData()));
    } else {
        result = printLastError("Error reading CSP name");
    }

    const bool fullRsa = providerType == wc::PROV_RSA_FULL;
    // PROV_RSA_FULL providers get SHA-1; every other provider type gets SHA-256.
    const wc::ALG_ID algorithm = fullRsa ? wc::CALG_SHA1 : wc::CALG_SHA_256;
    bool created = false;
    CryptHashPtr hash = hashOf(context.get(), algorithm, created);
    if (!created) {
        return finish(printLastError("[CAPI] Error while getting the Hash Lenght"));
    }
    LOG_INFO << "The length of the Hash was obtained SUCCESSFULLY.";
    if (!hashData(hash.get(), data)) {
        return finish(printLastError("[CAPI] Error while creating the Hash. ERROR CryptoApi (0x%1)"));
    }
    LOG_INFO << "The Hash '" << QString(fullRsa ? "CALG_SHA1" : "CALG_SHA_256")
             << "' object created with SUCCESS.";

    wc::DWORD length = 0;
    // Uses the same two-call pattern as the export: the size first, then the signature into a
    // buffer of that length, trimmed afterwards.
    if (!wc::CryptSignHashW(hash.get(), keySpec, nullptr, 0, nullptr, &length)) {
        return finish(printLastError(
            "[CAPI] An error occurred during getting lenght signature of the Hash. ERROR CryptoApi (0x%1)"));
    }
    LOG_INFO << "The length '" << length << "' of the signature was obtained SUCCESSFULLY.";
    LOG_DEBUG << "Alloc memory for the signature.";
    QByteArray signed_(static_cast<int>(length), '\0');
    LOG_INFO << "[CAPI] Memory allocated for the signature SUCESSFULY.";
    if (!wc::CryptSignHashW(hash.get(), keySpec, nullptr, 0, reinterpret_cast<wc::BYTE*>(signed_.data()),
                            &length)) {
        return finish(printLastError(
            "[CAPI] An error occurred during the signature of the Hash. ERROR CryptoApi (0x%1)"));
    }
    signed_.resize(static_cast<int>(length));
    LOG_INFO << "The signature of the hash was obtained SUCCESSFULLY.";
    LOG_DEBUG << "Part II - Verifying the signature.";

    // The signature is checked with the key's public half, as a relying party would check it.
    wc::HCRYPTKEY rawKey = nullptr;
    // The key of `keySpec` is taken only to export its public half for the check.
    if (!wc::CryptGetUserKey(context.get(), keySpec, &rawKey)) {
        return finish(
            printLastError("[CAPI] An ERROR occurred during get the user key. ERROR CryptoApi (0x%1)"));
    }
    CryptKeyPtr userKey(rawKey);
    LOG_INFO << "[CAPI] The key was obtained SUCCESSFULLY, giving Provider.";
    LOG_DEBUG << "Getting public key lenght.";
    QByteArray blob;
    const std::uint32_t exported = exportPublicBlob(
        userKey.get(), blob, "[CAPI] An ERROR occurred during get public key lenght. ERROR CryptoApi (0x%1)",
        "[CAPI] An ERROR occurred during export public key. ERROR CryptoApi (0x%1)");
    if (exported != 0) {
        return finish(exported);
    }
    LOG_INFO << "[CAPI] The public key lenght was obtained SUCCESSFULLY.";
    LOG_DEBUG << "[CAPI] Allocating memory for the public key.";
    LOG_INFO << "[CAPI] Memory allocated for the public key SUCCESSFULLY.";
    LOG_DEBUG << "Exporting public key ";
    LOG_INFO << "[CAPI] The key lenght was exported SUCCESSFULLY.";
    LOG_DEBUG << "Importing public key to provider.";
    // The exported blob is imported back into the same provider, which gives a separate public-key
    // handle for verifying.
    if (!wc::CryptImportKey(context.get(), reinterpret_cast<const wc::BYTE*>(blob.constData()),
                            static_cast<wc::DWORD>(blob.size()), nullptr, 0, &rawKey)) {
        return finish(
            printLastError("[CAPI] An ERROR occurred during import public key. ERROR CryptoApi (0x%1)"));
    }
    CryptKeyPtr publicKey(rawKey);
    LOG_INFO << "[CAPI] The key lenght was imported SUCCESSFULLY.";
    LOG_DEBUG << "Creating new hash.";
    // A second hash object is built from the same data and algorithm, so the check does not reuse
    // the signed hash.
    CryptHashPtr check = hashOf(context.get(), algorithm, created);
    if (!created) {
        return finish(
            printLastError("[CAPI] An ERROR occurred during create new hash. ERROR CryptoApi (0x%1)"));
    }
    LOG_INFO << "[CAPI] The hash object has been recreated SUCCESSFULLY.";
    LOG_DEBUG << "Computing the cryptographic hash of the buffer.";
    if (!hashData(check.get(), data)) {
        return finish(
            printLastError("[CAPI] An ERROR occurred during create new hash. ERROR CryptoApi (0x%1)"));
    }
    LOG_INFO << "[CAPI] The new hash has been created SUCCESSFULLY.";
    LOG_DEBUG << "Verifying the signature with new hash.";
    // When the signature does not verify, the call fails and nothing is appended to `signature`.
    if (!wc::CryptVerifySignatureW(check.get(), reinterpret_cast<const wc::BYTE*>(signed_.constData()),
                                   static_cast<wc::DWORD>(signed_.size()), publicKey.get(), nullptr, 0)) {
        return finish(printLastError(
            "[CAPI] An ERROR occurred during validation of the signature. ERROR CryptoApi (0x%1)"));
    }
    LOG_INFO << "[CAPI] The signature has been verified SUCCESSFULLY.";

    // The signature was produced least significant byte first; reversing it gives the order in
    // which it is appended.
    std::reverse(signed_.begin(), signed_.end());
    LOG_DEBUG << "Size of signature - " << signed_.size();
    LOG_DEBUG << "Destoying all objects";
    try {
        // The check hash is destroyed before the signing hash, and then the provider is released.
        // Any cleanup failure replaces `result`. The two key handles are left to their pointers'
        // destructors.
        for (CryptHashPtr* owned : {&check, &hash}) {
            const std::uint32_t destroyed = destroyHash(*owned);
            if (destroyed != 0) {
                result = destroyed;
            }
        }
        const std::uint32_t released = releaseProvider(
            context, "[CAPI] The Context has been released SUCESSFULY.",
            "[CAPI] An unexpected error occurred during release Context. ERROR CryptoApi (0x%1)");
        if (released != 0) {
            result = released;
        }
    } catch (const std::exception& error) {
        LOG_WARN << "[CAPI] An unexpected error occurred. UNEXPECTED ERROR = " << error.what();
    }

    // Appended rather than assigned: a caller that passes a non-empty array gets the signature
    // after its contents.
    signature.append(signed_);
    LOG_DEBUG << "Signature = " << signature.toBase64();
    LOG_DEBUG << "The signing phase is completed. LOG.ERROR = " << result;
    return finish(result);
}

bool setKeyProviderToEnhancedRsaAes(const wc::CERT_CONTEXT* context)
{
    wc::DWORD size = 0;
    if (!wc::CertGetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        return false;
    }
    // The property is read into 8-byte words so that the structure it holds is aligned. A size of
    // 37 bytes, for example, takes 5 words, 40 bytes.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    if (!wc::CertGetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                               &size)) {
        printLastError("It was not possible get the object property CERT_KEY_PROV_INFO_PROP_ID");
        return false;
    }
    // The structure's own string pointers point into the same buffer. Only the provider name and
    // type change here; the container and key spec stay as read.
    auto* info = reinterpret_cast<wc::CRYPT_KEY_PROV_INFO*>(buffer.data());
    std::u16string provider = wideOf(QString::fromLatin1(EnhancedRsaAesProvider));
    // The new name lives in `provider` until the function returns, which covers the set call that
    // reads it.
    info->pwszProvName = provider.data();
    info->dwProvType = wc::PROV_RSA_AES;
    // The whole structure is written back. On failure the last error is logged and the result is
    // false.
    if (!wc::CertSetCertificateContextProperty(context, wc::CERT_KEY_PROV_INFO_PROP_ID, 0, info)) {
        LOG_WARN
            << QString("[CAPI] An unexpected error occurred during place certificate context in store. ERROR "
                       "CryptoApi (0x%1)")
                   .arg(hexCode(wc::GetLastError()));
        return false;
    }
    LOG_INFO << "[CAPI] The properties was placed SUCCESSFULLY.";
    return true;
}

std::uint32_t QOSManager::signTerm(std::string term, std::string& signature, QByteArray certificate,
                                   QByteArray sha1)
{
    TRACE_SCOPE(Category);
    // Stays NotInWindowsStore when no store opens.
    std::uint32_t result = NotInWindowsStore;
    // Visiting stops at the first store whose visit returns true. A visit that returns false moves
    // on to the local machine, so the result comes from the last store tried.
    visitSystemStores(u"MY", [&](wc::CertStoreState* store, std::uint32_t location) {
        LOG_DEBUG << "Store " << location << " was opened successfully.";
        const wc::CRYPT_HASH_BLOB hash{static_cast<wc::DWORD>(sha1.size()),
                                       reinterpret_cast<const wc::BYTE*>(sha1.constData())};
        CertContextPtr found(wc::CertFindCertificateInStore(store,
                                                            wc::X509_ASN_ENCODING | wc::PKCS_7_ASN_ENCODING,
                                                            0, wc::CERT_FIND_SHA1_HASH, &hash, nullptr));
        if (!found) {
            result = NotInWindowsStore;
            return false;
        }
        QString providerType = getKeyProviderInfoField(found.get(), KeyProviderField::ProviderType);
        // A binding of another provider type is rebound first, and the type is read again so
        // signData gets what is stored now. If rebinding fails, the old type is kept.
        if (providerType.toUInt() != wc::PROV_RSA_AES) {
            setKeyProviderToEnhancedRsaAes(found.get());
            providerType = getKeyProviderInfoField(found.get(), KeyProviderField::ProviderType);
        }
        const QString container = getKeyProviderInfoField(found.get(), KeyProviderField::ContainerName);
        const QString provider = getKeyProviderInfoField(found.get(), KeyProviderField::ProviderName);
        const QString keySpec = getKeyProviderInfoField(found.get(), KeyProviderField::KeySpec);
        // The certificate is released before signing; only the four binding texts are needed from
        // here on.
        found.reset();
        // A copy with no container name moves the search on to the local machine store. The result
        // then comes from that store: NoKeyContainer again, or NotInWindowsStore when the
        // certificate is not there.
        if (container.isEmpty()) {
            LOG_ERROR << "It was not found any container with name: " << container;
            result = NoKeyContainer;
            return false;
        }
        LOG_DEBUG << "Container Name: " << container;
        LOG_DEBUG << "Provider Name: " << provider;
        LOG_DEBUG << "Provider Type: " << providerType;
        LOG_DEBUG << "KeySpec: "
                  << QString(keySpec.toUInt() == wc::AT_SIGNATURE ? "AT_SIGNATURE" : "AT_KEYEXCHANGE");
        QByteArray signed_;
        // Once signing has been tried the visit ends, whatever signData returns. `signature` is
        // replaced with its output, which is empty when signData failed before appending.
        result = signData(QByteArray::fromStdString(term), signed_, container, provider,
                          providerType.toUInt(), keySpec.toUInt());
        signature = signed_.toStdString();
        return true;
    });
    scope.result = static_cast<int>(result);
    return result;
}
