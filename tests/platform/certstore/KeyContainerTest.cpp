/*
 * Exercises the container and key calls of the store layer's CryptoAPI-style interface against a
 * StoreRoot made at the start of each test: creating and finding containers, which provider names
 * and types reach one container, how container names become folders, and generating, exporting,
 * importing, signing with and verifying RSA keys. Fixture keys are placed with putKey before a
 * container is acquired. Handles sit in unique_ptrs whose deleters call the matching release call,
 * so an assertion that returns early still frees them. Blob moduli and signatures come out least
 * significant byte first and are reversed before OpenSSL reads them.
 */
#include "StoreTestSupport.h"

#include "platform/certstore/KeyContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace wincrypt_compat;
using namespace storetest;

namespace {

// With ProviderPtr, a context acquired by a test is released even when an ASSERT leaves the test
// early.
struct ProviderReleaser
{
    void operator()(CryptProvider* provider) const { CryptReleaseContext(provider, 0); }
};
using ProviderPtr = std::unique_ptr<CryptProvider, ProviderReleaser>;

struct KeyDestroyer
{
    void operator()(CryptKey* key) const { CryptDestroyKey(key); }
};
using KeyPtr = std::unique_ptr<CryptKey, KeyDestroyer>;

struct HashDestroyer
{
    void operator()(CryptHash* hash) const { CryptDestroyHash(hash); }
};
using HashPtr = std::unique_ptr<CryptHash, HashDestroyer>;

// An empty provider name is passed as null, so the type alone picks the provider, which is
// MS_ENH_RSA_AES_PROV_NAME for PROV_RSA_AES in the cases below. On failure it returns an empty
// pointer and leaves GetLastError for the caller to check.
ProviderPtr acquire(const std::string& container, const std::string& provider, DWORD type, DWORD flags = 0)
{
    const std::u16string wideContainer = wide(container);
    const std::u16string wideProvider = wide(provider);
    HCRYPTPROV handle = nullptr;
    if (!CryptAcquireContextW(&handle, wideContainer.c_str(),
                              provider.empty() ? nullptr : wideProvider.c_str(), type, flags)) {
        // A failing acquisition must leave the output handle at null.
        EXPECT_EQ(handle, nullptr);
        return nullptr;
    }
    return ProviderPtr(handle);
}

// Two calls: the first, with a null buffer, asks for the length, and the second fills a buffer of
// that size; the resize keeps only what the second call reports as written.
std::string exportBlob(HCRYPTKEY key)
{
    DWORD length = 0;
    EXPECT_TRUE(CryptExportKey(key, nullptr, PUBLICKEYBLOB, 0, nullptr, &length));
    std::string blob(length, '\0');
    EXPECT_TRUE(
        CryptExportKey(key, nullptr, PUBLICKEYBLOB, 0, reinterpret_cast<BYTE*>(blob.data()), &length));
    blob.resize(length);
    return blob;
}

// Reads the little-endian 32-bit field at offset, highest byte first, so each shift moves earlier
// bytes down: bytes 01 00 01 00 give 0x00010001, which is 65537.
DWORD le32(const std::string& blob, size_t offset)
{
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(blob[offset + static_cast<size_t>(i)]);
    }
    return value;
}

// Turns the least-significant-first order of blob moduli and signatures into the big-endian order
// OpenSSL reads, and back.
std::string reversed(std::string bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// The signature as the calls hand it out: least significant byte first.
std::string sign(HCRYPTPROV provider, ALG_ID algorithm, const std::string& data, DWORD keySpec = AT_SIGNATURE)
{
    HCRYPTHASH hashHandle = nullptr;
    EXPECT_TRUE(CryptCreateHash(provider, algorithm, nullptr, 0, &hashHandle));
    HashPtr hash(hashHandle);
    EXPECT_TRUE(CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()), 0));
    DWORD length = 0;
    // The same length query, then fill, as in exportBlob; keySpec picks the container's signature
    // key or its exchange key.
    EXPECT_TRUE(CryptSignHashW(hash.get(), keySpec, nullptr, 0, nullptr, &length));
    std::string signature(length, '\0');
    EXPECT_TRUE(
        CryptSignHashW(hash.get(), keySpec, nullptr, 0, reinterpret_cast<BYTE*>(signature.data()), &length));
    signature.resize(length);
    return signature;
}

// `openssl dgst -<digest> -verify <pem> -signature <sig> <data>` over files in the scratch folder.
bool opensslVerifies(const StoreRoot& root, const std::string& digest, const std::string& publicPem,
                     const std::string& data, const std::string& bigEndianSignature)
{
    const std::string dataFile = root.scratch("data.bin");
    const std::string signatureFile = root.scratch("signature.bin");
    writeFile(dataFile, data);
    writeFile(signatureFile, bigEndianSignature);
    // An exit status of 0 from openssl means the signature verified.
    return runOpenssl({"dgst", "-" + digest, "-verify", publicPem, "-signature", signatureFile, dataFile}) ==
           0;
}

} // namespace

TEST(KeyContainerTest, ContainersAreCreatedOnceAndFoundAgain)
{
    StoreRoot root;
    // Without CRYPT_NEWKEYSET, a container that does not exist yet is refused with NTE_BAD_KEYSET.
    EXPECT_FALSE(acquire("order-1", "", PROV_RSA_AES));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    ASSERT_TRUE(acquire("order-1", "", PROV_RSA_AES, CRYPT_NEWKEYSET));
    // A container can be created only once; a second creation reports NTE_EXISTS.
    EXPECT_FALSE(acquire("order-1", "", PROV_RSA_AES, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);

    ProviderPtr provider = acquire("order-1", "", PROV_RSA_AES);
    ASSERT_TRUE(provider);
    HCRYPTKEY key = nullptr;
    // A newly created container holds no key until one is generated or put there.
    EXPECT_FALSE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);

    // An empty container name is refused, and so is the flag bit 0x40.
    EXPECT_FALSE(acquire("", "", PROV_RSA_AES));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET_PARAM);
    EXPECT_FALSE(acquire("order-1", "", PROV_RSA_AES, 0x40));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);

    // Released by hand so that a second release can show a released handle being refused;
    // release() keeps the ProviderPtr from releasing it once more.
    HCRYPTPROV released = provider.release();
    EXPECT_TRUE(CryptReleaseContext(released, 0));
    EXPECT_FALSE(CryptReleaseContext(released, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KeyContainerTest, ProvidersShareOrSeparateTheirContainers)
{
    StoreRoot root;
    // One container, placed under the default provider of PROV_RSA_AES, that every Microsoft RSA
    // provider below must find.
    root.putKey("shared", "", PROV_RSA_AES, "other.key", true);

    struct Case
    {
        const char* provider;
        DWORD type;
        // Each case also gives the PP_NAME that the acquired provider must report.
        DWORD error; // 0: the container and its key are found
        const char* name;
    };
    // The RSA providers of both types reach the one container, including the AES provider named in
    // lower case. A provider whose type does not match, the undefined type 13 and the token's
    // provider do not reach it.
    const Case cases[] = {
        {"", PROV_RSA_AES, 0, MS_ENH_RSA_AES_PROV_NAME},
        {"", PROV_RSA_FULL, 0, MS_STRONG_PROV_NAME},
        {MS_ENH_RSA_AES_PROV_NAME, PROV_RSA_AES, 0, MS_ENH_RSA_AES_PROV_NAME},
        {"microsoft enhanced rsa and aes cryptographic provider", PROV_RSA_AES, 0, MS_ENH_RSA_AES_PROV_NAME},
        {MS_DEF_PROV_NAME, PROV_RSA_FULL, 0, MS_DEF_PROV_NAME},
        {MS_ENHANCED_PROV_NAME, PROV_RSA_FULL, 0, MS_ENHANCED_PROV_NAME},
        {MS_ENH_RSA_AES_PROV_NAME, PROV_RSA_FULL, NTE_PROV_TYPE_NO_MATCH, nullptr},
        {"", 13, NTE_PROV_TYPE_NOT_DEF, nullptr},
        {"Tarnwick Standard Cryptographic Service Provider", PROV_RSA_AES, NTE_BAD_KEYSET, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " type " + std::to_string(c.type));
        ProviderPtr provider = acquire("shared", c.provider, c.type);
        if (c.error != 0) {
            EXPECT_FALSE(provider);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_TRUE(provider);
        HCRYPTKEY key = nullptr;
        EXPECT_TRUE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
        KeyPtr owned(key);

        DWORD length = 0;
        ASSERT_TRUE(CryptGetProvParam(provider.get(), PP_NAME, nullptr, &length, 0));
        std::string name(length, '\0');
        // One byte short of the reported length must fail with ERROR_MORE_DATA before the full
        // read succeeds; EXPECT_STREQ stops at the first zero byte, so a terminator counted in the
        // length does not matter.
        DWORD shortLength = length - 1;
        EXPECT_FALSE(CryptGetProvParam(provider.get(), PP_NAME, reinterpret_cast<BYTE*>(name.data()),
                                       &shortLength, 0));
        EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
        ASSERT_TRUE(
            CryptGetProvParam(provider.get(), PP_NAME, reinterpret_cast<BYTE*>(name.data()), &length, 0));
        EXPECT_STREQ(name.c_str(), c.name);
    }
    // The token's provider has containers of its own.
    root.putKey("shared", "Tarnwick Standard Cryptographic Service Provider", PROV_RSA_AES, "leaf.key",
                false);
    // Once putKey gives the token's provider its own "shared" container, that provider finds it;
    // above, it got NTE_BAD_KEYSET although the default provider held one under the same name.
    EXPECT_TRUE(acquire("shared", "Tarnwick Standard Cryptographic Service Provider", PROV_RSA_AES));
}

TEST(KeyContainerTest, ContainerNamesNeverBecomePaths)
{
    StoreRoot root;
    // Names with dots, slashes and a newline are each created; each must map to a single folder
    // directly under keys/ms-rsa in the root, with mode 0700, and nothing may appear outside the
    // root.
    for (const char* name : {"../../escape", "/etc/passwd", "a/b", ".", "order\n1"}) {
        ASSERT_TRUE(acquire(name, "", PROV_RSA_AES, CRYPT_NEWKEYSET)) << name;
        const std::u16string wideName = wide(name);
        const std::string folder = keyContainerFolder(wideName.c_str(), nullptr, PROV_RSA_AES);
        // rfind starting at 0 tests for a prefix: the folder must begin with the keys/ms-rsa path.
        EXPECT_EQ(folder.rfind(root.path() + "/root/keys/ms-rsa/", 0), 0u) << folder;
        EXPECT_EQ(folder.find('/', root.path().size() + std::strlen("/root/keys/ms-rsa/")),
                  std::string::npos);
        EXPECT_EQ(fileMode(folder), 0700u);
    }
    EXPECT_FALSE(fileExists(root.path() + "/escape"));
}

TEST(KeyContainerTest, GeneratedKeyIsStoredPrivatelyAndExportsItsPublicBlob)
{
    StoreRoot root;
    ProviderPtr provider = acquire("gen", "", PROV_RSA_AES, CRYPT_NEWKEYSET);
    ASSERT_TRUE(provider);
    HCRYPTKEY key = nullptr;
    // The upper 16 bits of the flags give the key length in bits, here 1024; CRYPT_EXPORTABLE is
    // what sig.ini records as Exportable=true.
    ASSERT_TRUE(CryptGenKey(provider.get(), AT_SIGNATURE, (1024u << 16) | CRYPT_EXPORTABLE, &key));
    KeyPtr owned(key);

    const std::string folder = keyContainerFolder(u"gen", nullptr, PROV_RSA_AES);
    // The signature key is kept in sig.pem, with sig.ini beside it, and both may be read only by
    // their owner.
    EXPECT_EQ(fileMode(folder + "/sig.pem"), 0600u);
    EXPECT_EQ(fileMode(folder + "/sig.ini"), 0600u);
    EXPECT_EQ(readFile(folder + "/sig.ini"), "Exportable=true\n");

    const std::string blob = exportBlob(key);
    // A 20-byte header, then the modulus: 1024 bits make 128 bytes.
    ASSERT_EQ(blob.size(), 20u + 128u);
    // Header fields in order: blob type, version and reserved bytes, the algorithm id, the "RSA1"
    // magic, the bit length and the public exponent.
    EXPECT_EQ(toHex(blob.substr(0, 4)), "06020000");
    EXPECT_EQ(le32(blob, 4), CALG_RSA_SIGN);
    EXPECT_EQ(blob.substr(8, 4), "RSA1");
    EXPECT_EQ(le32(blob, 12), 1024u);
    EXPECT_EQ(le32(blob, 16), 65537u);
    // The modulus is stored least significant byte first; reversed, it must equal OpenSSL's
    // modulus for the stored PEM.
    EXPECT_EQ(toHex(reversed(blob.substr(20))), opensslModulus("rsa", folder + "/sig.pem"));

    // A second look finds the same key.
    HCRYPTKEY again = nullptr;
    ASSERT_TRUE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &again));
    KeyPtr ownedAgain(again);
    EXPECT_EQ(exportBlob(again), blob);

    // The claimed buffer length of 1 is too small, so the call fails with ERROR_MORE_DATA and
    // writes the size it needs back into length.
    DWORD length = 1;
    EXPECT_FALSE(CryptExportKey(key, nullptr, PUBLICKEYBLOB, 0, reinterpret_cast<BYTE*>(&length), &length));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, blob.size());
    // A blob type other than PUBLICKEYBLOB is refused with NTE_BAD_TYPE.
    EXPECT_FALSE(CryptExportKey(key, nullptr, 7, 0, nullptr, &length));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);

    HCRYPTKEY refused = nullptr;
    // Refused with NTE_BAD_FLAGS: a length of 100 bits, a length of 1025 bits, and 1024 bits with
    // the 0x4000 flag.
    for (const DWORD flags : {(100u << 16), (1025u << 16), (1024u << 16) | 0x4000u}) {
        EXPECT_FALSE(CryptGenKey(provider.get(), AT_SIGNATURE, flags, &refused)) << flags;
        EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    }
    // A hash algorithm id in place of a key spec gives NTE_BAD_ALGID.
    EXPECT_FALSE(CryptGenKey(provider.get(), CALG_SHA1, 1024u << 16, &refused));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);

    // A 512-bit exchange key asked for without CRYPT_EXPORTABLE goes to kx.ini as not exportable,
    // and its blob carries CALG_RSA_KEYX.
    ASSERT_TRUE(CryptGenKey(provider.get(), AT_KEYEXCHANGE, 512u << 16, &refused));
    KeyPtr exchange(refused);
    EXPECT_EQ(readFile(folder + "/kx.ini"), "Exportable=false\n");
    EXPECT_EQ(le32(exportBlob(refused), 4), CALG_RSA_KEYX);
}

TEST(KeyContainerTest, OpensslKeyBlobCarriesItsRealExponent)
{
    StoreRoot root;
    root.putKey("e3", "", PROV_RSA_AES, "e3.key", true);
    ProviderPtr provider = acquire("e3", "", PROV_RSA_AES);
    HCRYPTKEY key = nullptr;
    ASSERT_TRUE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
    KeyPtr owned(key);
    const std::string blob = exportBlob(key);
    // The blob carries the key's own exponent of 3, not a fixed 65537.
    EXPECT_EQ(le32(blob, 16), 3u);
    EXPECT_EQ(toHex(reversed(blob.substr(20))), fixtureLine("e3.modulus"));
}

TEST(KeyContainerTest, DamagedKeyFileIsReportedNotUsed)
{
    StoreRoot root;
    root.putKey("broken", "", PROV_RSA_AES, "leaf.pem", true);
    ProviderPtr provider = acquire("broken", "", PROV_RSA_AES);
    HCRYPTKEY key = nullptr;
    // A key file that does not load as a key is reported with NTE_BAD_KEY_STATE rather than being
    // used; key spec 3, neither the signature key nor the exchange key, gives NTE_NO_KEY.
    EXPECT_FALSE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
    EXPECT_FALSE(CryptGetUserKey(provider.get(), 3, &key));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
}

TEST(KeyContainerTest, ImportRefusesShortAndInconsistentBlobs)
{
    StoreRoot root;
    root.putKey("imp", "", PROV_RSA_AES, "leaf.key", true);
    ProviderPtr provider = acquire("imp", "", PROV_RSA_AES);
    HCRYPTKEY key = nullptr;
    ASSERT_TRUE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
    KeyPtr owned(key);
    const std::string blob = exportBlob(key);

    HCRYPTKEY imported = nullptr;
    // An exported blob imports without change and exports back byte for byte.
    ASSERT_TRUE(CryptImportKey(provider.get(), reinterpret_cast<const BYTE*>(blob.data()),
                               static_cast<DWORD>(blob.size()), nullptr, 0, &imported));
    KeyPtr ownedImport(imported);
    EXPECT_EQ(exportBlob(imported), blob);

    // Writes value little endian over the four bytes at offset.
    const auto withField = [&](size_t offset, DWORD value) {
        std::string changed = blob;
        for (int i = 0; i < 4; ++i) {
            changed[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
        return changed;
    };
    // Refused with NTE_BAD_DATA: blobs cut inside the header, just after it, and one byte short of
    // the modulus; bit lengths that disagree with the modulus bytes; another magic; a zero
    // exponent. A hash algorithm id gives NTE_BAD_ALGID, and another blob type gives NTE_BAD_TYPE.
    const std::pair<std::string, DWORD> cases[] = {
        {blob.substr(0, 19), NTE_BAD_DATA},
        {blob.substr(0, 20), NTE_BAD_DATA},
        {blob.substr(0, blob.size() - 1), NTE_BAD_DATA},
        {withField(12, 0xFFFFFFF8u), NTE_BAD_DATA},
        {withField(12, 4096), NTE_BAD_DATA},
        {withField(8, 0x32415352), NTE_BAD_DATA},
        {withField(16, 0), NTE_BAD_DATA},
        {withField(4, CALG_SHA1), NTE_BAD_ALGID},
        {std::string("\x07") + blob.substr(1), NTE_BAD_TYPE},
    };
    for (const auto& [bad, error] : cases) {
        HCRYPTKEY refused = nullptr;
        EXPECT_FALSE(CryptImportKey(provider.get(), reinterpret_cast<const BYTE*>(bad.data()),
                                    static_cast<DWORD>(bad.size()), nullptr, 0, &refused));
        EXPECT_EQ(GetLastError(), error);
        // A refused import leaves the output handle null.
        EXPECT_EQ(refused, nullptr);
    }
}

TEST(KeyContainerTest, SignaturesVerifyWithOpensslForBothProviderTypes)
{
    StoreRoot root;
    root.putKey("signer", "", PROV_RSA_AES, "leaf.key", false);
    const std::string data = "the renewal term\n";
    const std::string pem = fixturePath("leaf.pub.pem");

    ProviderPtr aes = acquire("signer", "", PROV_RSA_AES);
    const std::string sha256 = sign(aes.get(), CALG_SHA_256, data);
    // The leaf key signs with 256 bytes, one byte for each of its 2048 modulus bits.
    ASSERT_EQ(sha256.size(), 256u);
    // OpenSSL accepts the signature only once it is reversed into big-endian order; the order as
    // handed out fails.
    EXPECT_TRUE(opensslVerifies(root, "sha256", pem, data, reversed(sha256)));
    EXPECT_FALSE(opensslVerifies(root, "sha256", pem, data, sha256));

    ProviderPtr full = acquire("signer", "", PROV_RSA_FULL);
    HCRYPTHASH refused = nullptr;
    // The PROV_RSA_FULL provider refuses SHA-256 with NTE_BAD_ALGID, but signs SHA-1 with the key
    // of the same container.
    EXPECT_FALSE(CryptCreateHash(full.get(), CALG_SHA_256, nullptr, 0, &refused));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    const std::string sha1 = sign(full.get(), CALG_SHA1, data);
    EXPECT_TRUE(opensslVerifies(root, "sha1", pem, data, reversed(sha1)));

    // Our own verification with the exported and re-imported public key.
    HCRYPTKEY userKey = nullptr;
    ASSERT_TRUE(CryptGetUserKey(aes.get(), AT_SIGNATURE, &userKey));
    KeyPtr ownedUserKey(userKey);
    const std::string blob = exportBlob(userKey);
    HCRYPTKEY publicKey = nullptr;
    ASSERT_TRUE(CryptImportKey(aes.get(), reinterpret_cast<const BYTE*>(blob.data()),
                               static_cast<DWORD>(blob.size()), nullptr, 0, &publicKey));
    KeyPtr ownedPublic(publicKey);
    // Hashes signed_ and verifies signature with the imported public key; the verify finishes the
    // hash, so further data must be refused with NTE_BAD_HASH_STATE.
    const auto verify = [&](const std::string& signed_, const std::string& signature) {
        HCRYPTHASH handle = nullptr;
        EXPECT_TRUE(CryptCreateHash(aes.get(), CALG_SHA_256, nullptr, 0, &handle));
        HashPtr hash(handle);
        CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(signed_.data()),
                      static_cast<DWORD>(signed_.size()), 0);
        const bool ok = CryptVerifySignatureW(hash.get(), reinterpret_cast<const BYTE*>(signature.data()),
                                              static_cast<DWORD>(signature.size()), publicKey, nullptr, 0);
        // A used hash takes no more data.
        EXPECT_FALSE(CryptHashData(hash.get(), reinterpret_cast<const BYTE*>("x"), 1, 0));
        EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
        return ok;
    };
    EXPECT_TRUE(verify(data, sha256));
    // Clears the last error so that NTE_BAD_HASH_STATE in the next call must come from that call,
    // not be left over from the one before.
    SetLastError(0);
    EXPECT_FALSE(verify("another term\n", sha256));
    // This layer's verification takes signatures least significant byte first, so the reversed
    // signature fails.
    EXPECT_FALSE(verify(data, reversed(sha256)));

    // No exchange key in the container.
    HCRYPTHASH handle = nullptr;
    ASSERT_TRUE(CryptCreateHash(aes.get(), CALG_SHA_256, nullptr, 0, &handle));
    HashPtr hash(handle);
    DWORD length = 0;
    // Signing with an exchange key the container lacks fails with NTE_NO_KEY, even at the length
    // query.
    EXPECT_FALSE(CryptSignHashW(hash.get(), AT_KEYEXCHANGE, nullptr, 0, nullptr, &length));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
}

TEST(KeyContainerTest, PublicKeyFromBlobMatchesTheOpensslKey)
{
    StoreRoot root;
    root.putKey("pub", "", PROV_RSA_AES, "other.key", true);
    ProviderPtr provider = acquire("pub", "", PROV_RSA_AES);
    HCRYPTKEY key = nullptr;
    ASSERT_TRUE(CryptGetUserKey(provider.get(), AT_SIGNATURE, &key));
    KeyPtr owned(key);
    const std::string blob = exportBlob(key);
    // The reversed modulus and exponent 65537 are written as a PEM; its DER must equal the
    // fixture's own public key DER, which shows the blob carries the whole key.
    const std::string pem =
        writePublicKeyPem(root, "from-blob", reversed(blob.substr(20)), fromHex("010001"));
    std::string ours;
    std::string theirs;
    runOpenssl({"pkey", "-pubin", "-in", pem, "-outform", "DER"}, &ours);
    runOpenssl({"pkey", "-pubin", "-in", fixturePath("other.pub.pem"), "-outform", "DER"}, &theirs);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}
