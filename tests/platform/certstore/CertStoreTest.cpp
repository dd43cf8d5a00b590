/*
 * Exercises the certificate-store layer through its Windows-style API, against certificate files
 * laid out under the StoreRoot that each test creates. Small owning wrappers close stores and free
 * contexts when a test ends. Helpers open system stores by name, make contexts from fixture DER
 * files, look certificates up by the digest in a fixture's .sha1 file, read and write the
 * key-binding property, and flatten chains into lists of DER. The tests cover opening rules,
 * enumeration order, lookups, context reference counting, add dispositions, properties persisting
 * across fresh handles, display names, chain building over several stores and reuse of decoded
 * certificates between readings.
 */
#include "StoreTestSupport.h"

#include "platform/certstore/CertStore.h"

#include <gtest/gtest.h>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace wincrypt_compat;
using namespace storetest;

namespace {

// Deleter that lets StorePtr close a store with flags 0 when the pointer goes out of scope;
// unique_ptr never calls it for a null store, so a failed open needs no special handling.
struct StoreCloser
{
    void operator()(CertStoreState* store) const { CertCloseStore(store, 0); }
};
using StorePtr = std::unique_ptr<CertStoreState, StoreCloser>;

// Deleter that drops one reference of a context, so each found, created or enumerated context held
// in a ContextPtr is released at scope end.
struct ContextFreer
{
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;

// Opens a system store under the current-user location, or the local-machine one when asked, with
// extraFlags OR'd in (for example CERT_STORE_READONLY_FLAG). On failure the returned StorePtr is
// null and the reason is left in GetLastError for the caller to check.
StorePtr openSystem(const char* name, bool localMachine = false, DWORD extraFlags = 0)
{
    // Held in a named local so the UTF-16 buffer whose pointer is passed stays alive for the whole
    // CertOpenStore call.
    const std::u16string wideName = wide(name);
    return StorePtr(CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
        (localMachine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER) | extraFlags,
        wideName.c_str()));
}

// Makes a context from the fixture's .der file; such a context belongs to no store, as the test of
// hCertStore being null shows.
ContextPtr contextOf(const std::string& fixture)
{
    const std::string der = readFixture(fixture + ".der");
    return ContextPtr(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                   reinterpret_cast<const BYTE*>(der.data()),
                                                   static_cast<DWORD>(der.size())));
}

// Copies the encoded bytes into a string, so they can be compared with readFixture results and
// stay valid after the context is freed.
std::string derOf(PCCERT_CONTEXT context)
{
    return std::string(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded);
}

// Collects the DER of every certificate in enumeration order, starting from null and passing back
// the context last returned each time.
std::vector<std::string> enumerate(CertStoreState* store)
{
    std::vector<std::string> ders;
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
        ders.push_back(derOf(context));
    }
    // The walk must end with CRYPT_E_NOT_FOUND; any other error that stops it early shows up as a
    // test failure instead of passing as a normal end.
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    return ders;
}

// Decodes the hex from the fixture's .sha1 file into raw digest bytes and searches by them; no
// match gives a null ContextPtr with CRYPT_E_NOT_FOUND, as the FindBySha1 test expects.
ContextPtr findBySha1(CertStoreState* store, const std::string& fixture)
{
    const std::string sha1 = fromHex(fixtureLine(fixture + ".sha1"));
    const CRYPT_HASH_BLOB blob{static_cast<DWORD>(sha1.size()), reinterpret_cast<const BYTE*>(sha1.data())};
    return ContextPtr(CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                 CERT_FIND_SHA1_HASH, &blob, nullptr));
}

// Owned copy of the key-binding fields, with names turned into UTF-8, so the values outlive the
// property buffer they were read from.
struct Binding
{
    std::string container;
    std::string provider;
    DWORD type = 0;
    DWORD flags = 0;
    DWORD keySpec = 0;
};

// Reads the key-binding property in two calls: the first, with no buffer, learns the size; the
// second fills a buffer of that size. Returns false and leaves binding untouched when either call
// fails, for example when the certificate has no binding.
bool readBinding(PCCERT_CONTEXT context, Binding& binding)
{
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        return false;
    }
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
        return false;
    }
    // The fields are converted into owned strings before buffer goes out of scope, since info is
    // only a view of that buffer.
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    binding = Binding{utf8FromWide(info->pwszContainerName), utf8FromWide(info->pwszProvName),
                      info->dwProvType, info->dwFlags, info->dwKeySpec};
    return true;
}

// Writes a key binding onto the context. The UTF-16 strings live in locals until the set call
// returns, and an empty provider is passed as a null pointer rather than an empty string.
bool setBinding(PCCERT_CONTEXT context, const std::string& container, const std::string& provider, DWORD type,
                DWORD keySpec)
{
    std::u16string wideContainer = wide(container);
    std::u16string wideProvider = wide(provider);
    // In field order: container, provider, provider type, flags fixed at 1, no provider
    // parameters, and key spec.
    CRYPT_KEY_PROV_INFO info{
        wideContainer.data(), provider.empty() ? nullptr : wideProvider.data(), type, 1, 0, nullptr, keySpec};
    return CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
}

// First asks for the length with no buffer, which counts the terminating null, then fills a buffer
// of exactly that length; c_str stops the conversion at the terminator.
std::string displayName(PCCERT_CONTEXT context)
{
    const DWORD length = CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    std::u16string text(length, u'\0');
    CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text.data(), length);
    return utf8FromWide(text.c_str());
}

// The encodings of the certificates of the path that starts at the fixture in the store.
std::vector<std::string> chainOf(CertStoreState* store, const char* fixture)
{
    ContextPtr start = findBySha1(store, fixture);
    std::vector<std::string> ders;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Only the size field is set; every other field is zero, so the chain is built with no usage
    // requirement.
    const CERT_CHAIN_PARA parameters{sizeof(CERT_CHAIN_PARA)};
    // No engine, no time and no chain-building flags; the store is given as the additional store
    // to search for issuers.
    EXPECT_TRUE(CertGetCertificateChain(nullptr, start.get(), nullptr, store, &parameters, 0, nullptr, &chain));
    if (chain == nullptr) {
        return ders;
    }
    // One simple chain is expected; its elements run from the start certificate up to the last
    // issuer found.
    EXPECT_EQ(chain->cChain, 1u);
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    for (DWORD i = 0; i < simple->cElement; ++i) {
        ders.push_back(derOf(simple->rgpElement[i]->pCertContext));
    }
    // The DER was copied out above, so the chain can be freed before returning.
    CertFreeCertificateChain(chain);
    return ders;
}

// Reads the DER of each named fixture, in the order given, as the expected result of chainOf.
std::vector<std::string> fixtureDers(std::initializer_list<const char*> fixtures)
{
    std::vector<std::string> ders;
    for (const char* fixture : fixtures) {
        ders.push_back(readFixture(std::string(fixture) + ".der"));
    }
    return ders;
}

} // namespace

// Store files are named by the certificate's hex SHA-1 with .cer (see the permission test below),
// so enumeration order between leaf and other follows their digest text.
TEST(CertStoreTest, SystemStoreListsItsCertificatesInFileNameOrderAndSkipsWhatIsNoCertificate)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "MY", "other");
    const std::string folder = root.storeFolder(false, "MY");
    // Not DER, a valid certificate with one extra byte, an empty file, and a real certificate
    // under a name not ending in .cer: each must be skipped without failing the enumeration.
    writeFile(folder + "/0000-garbage.cer", "not a certificate");
    writeFile(folder + "/0001-trailing.cer", readFixture("root.der") + "x");
    writeFile(folder + "/0002-empty.cer", "");
    writeFile(folder + "/notes.txt", readFixture("root.der"));
    // Neither waited on nor read without end, nor followed.
    ASSERT_EQ(::mkfifo((folder + "/0003-fifo.cer").c_str(), 0600), 0);
    // A link to /dev/zero would give endless bytes if it were followed and read.
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/0004-zero.cer").c_str()), 0);
    // The side file beside leaf's certificate is a FIFO, so reading it would block; leaf must
    // still be listed.
    ASSERT_EQ(::mkfifo((folder + "/" + fixtureLine("leaf.sha1") + ".ini").c_str(), 0600), 0);

    // Opened in lower case although the folder was filled as MY.
    StorePtr store = openSystem("my");
    ASSERT_TRUE(store);
    std::vector<std::string> expected{readFixture("leaf.der"), readFixture("other.der")};
    // Example: if other's digest text sorts before leaf's, other is listed first and the expected
    // pair is swapped.
    if (fixtureLine("other.sha1") < fixtureLine("leaf.sha1")) {
        std::swap(expected[0], expected[1]);
    }
    EXPECT_EQ(enumerate(store.get()), expected);
}

TEST(CertStoreTest, OpeningStores)
{
    StoreRoot root;
    // The three stores always exist, even before anything was written; the folder is not made.
    for (const char* name : {"MY", "CA", "ROOT"}) {
        // Opening an empty standard store with CERT_STORE_OPEN_EXISTING_FLAG must still succeed
        // and must not create its folder.
        StorePtr store =
            openSystem(name, false, CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_UPDATE_KEYID_FLAG);
        ASSERT_TRUE(store) << name;
        EXPECT_TRUE(enumerate(store.get()).empty());
    }
    EXPECT_FALSE(fileExists(root.storeFolder(false, "MY")));

    // A non-standard name opens only when the caller allows creation; with OPEN_EXISTING it fails
    // with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(openSystem("Other", false, CERT_STORE_OPEN_EXISTING_FLAG));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(StorePtr(openSystem("Other")));

    // Names are folder names: nothing that could leave the stores folder is accepted.
    for (const char* name : {"..", "../MY", "MY/x", "", "a b"}) {
        EXPECT_FALSE(openSystem(name)) << name;
        EXPECT_EQ(GetLastError(), E_INVALIDARG) << name;
    }
    // Flags of 0 name no location, which is refused with E_INVALIDARG.
    EXPECT_FALSE(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr, 0, u"MY"));
    EXPECT_EQ(GetLastError(), E_INVALIDARG);

    // A store that cannot be read fails to open.
    writeFile(root.storeFolder(true, "MY"), "a file where the folder should be");
    EXPECT_FALSE(openSystem("MY", true));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    ASSERT_TRUE(memory);
    // Released first so the StorePtr deleter does not close the store a second time; a forced
    // close of a memory store returns TRUE.
    EXPECT_TRUE(CertCloseStore(memory.release(), CERT_CLOSE_STORE_FORCE_FLAG));
}

TEST(CertStoreTest, FindBySha1AndExistingAndCreateContext)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "MY", "other");
    StorePtr store = openSystem("MY");
    ASSERT_TRUE(store);

    ContextPtr found = findBySha1(store.get(), "other");
    ASSERT_TRUE(found);
    EXPECT_EQ(derOf(found.get()), readFixture("other.der"));
    // The stored context reports only X509_ASN_ENCODING, although the search allowed both
    // encodings.
    EXPECT_EQ(found->dwCertEncodingType, X509_ASN_ENCODING);
    EXPECT_EQ(found->hCertStore, store.get());

    EXPECT_FALSE(findBySha1(store.get(), "root"));
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

    // A SHA-1 that is a prefix of the stored one does not match.
    const std::string sha1 = fromHex(fixtureLine("leaf.sha1"));
    // 19 of the 20 digest bytes, so only an exact-length match may succeed.
    const CRYPT_HASH_BLOB prefix{19, reinterpret_cast<const BYTE*>(sha1.data())};
    EXPECT_FALSE(
        CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &prefix, nullptr));

    ContextPtr created = contextOf("leaf");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->hCertStore, nullptr);
    // A context from outside any store finds the stored certificate with the same encoding.
    ContextPtr existing(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                   created.get(), nullptr));
    ASSERT_TRUE(existing);
    EXPECT_EQ(derOf(existing.get()), readFixture("leaf.der"));

    const std::string der = readFixture("leaf.der");
    // Four inputs: not DER at all, a valid certificate plus one byte, the same certificate one
    // byte short, and nothing; each must fail with CRYPT_E_ASN1_BADTAG.
    for (const std::string& bad :
         {std::string("garbage"), der + "x", der.substr(0, der.size() - 1), std::string()}) {
        // Cleared so the expected error can only come from the create call itself.
        SetLastError(0);
        EXPECT_FALSE(CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bad.data()), static_cast<DWORD>(bad.size())));
        EXPECT_EQ(GetLastError(), CRYPT_E_ASN1_BADTAG);
    }
}

TEST(CertStoreTest, ContextsAreCountedAndOutliveTheirStore)
{
    StoreRoot root;
    root.putCertificate(false, "CA", "inter");
    StorePtr store = openSystem("CA");
    ContextPtr found = findBySha1(store.get(), "inter");
    ASSERT_TRUE(found);
    // Duplicating raises the reference count and hands back the same pointer, not a copy.
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(found.get());
    EXPECT_EQ(copy, found.get());
    // The store is closed while two references are still held; the context stays readable after
    // that.
    store.reset();
    EXPECT_TRUE(CertFreeCertificateContext(copy));
    EXPECT_EQ(derOf(found.get()), readFixture("inter.der"));
    EXPECT_TRUE(CertFreeCertificateContext(found.release()));
    // Released for good: the handle is refused, not used.
    EXPECT_FALSE(CertFreeCertificateContext(copy));
    EXPECT_EQ(GetLastError(), E_INVALIDARG);
    // A pointer to an object that is not a store is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CertCloseStore(reinterpret_cast<HCERTSTORE>(&root), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CertStoreTest, KeyBindingPropertyReadsSetsAndPersists)
{
    StoreRoot root;
    // Puts leaf with container order-1, an empty provider, type 1 and key spec 2, as the reads
    // below confirm; the returned base path is the file path without an extension.
    const std::string base = root.putCertificate(false, "MY", "leaf", "order-1", "", 1, 2);
    root.putCertificate(false, "MY", "other");
    {
        StorePtr store = openSystem("MY");
        ContextPtr leaf = findBySha1(store.get(), "leaf");
        Binding binding;
        ASSERT_TRUE(readBinding(leaf.get(), binding));
        EXPECT_EQ(binding.container, "order-1");
        EXPECT_EQ(binding.provider, "");
        EXPECT_EQ(binding.type, 1u);
        EXPECT_EQ(binding.flags, 1u);
        EXPECT_EQ(binding.keySpec, 2u);

        DWORD size = 0;
        ASSERT_TRUE(
            CertGetCertificateContextProperty(leaf.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
        // A buffer one byte short fails with ERROR_MORE_DATA, and the call writes back the size it
        // needs.
        std::vector<BYTE> small(size - 1);
        DWORD smallSize = size - 1;
        EXPECT_FALSE(CertGetCertificateContextProperty(leaf.get(), CERT_KEY_PROV_INFO_PROP_ID, small.data(),
                                                       &smallSize));
        EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
        EXPECT_EQ(smallSize, size);

        ContextPtr other = findBySha1(store.get(), "other");
        // other was put without a binding, so the read fails with CRYPT_E_NOT_FOUND.
        EXPECT_FALSE(readBinding(other.get(), binding));
        EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

        // Names with line breaks and backslashes survive the file as they are.
        const std::string tricky = "dir\\name\n[KeyProvInfo]\nContainerName=evil\\x41";
        ASSERT_TRUE(setBinding(leaf.get(), tricky, MS_ENH_RSA_AES_PROV_NAME, 24, 2));
    }
    // The first handle is closed; this fresh one must read the tricky binding back from disk.
    StorePtr store = openSystem("MY");
    ContextPtr leaf = findBySha1(store.get(), "leaf");
    Binding binding;
    ASSERT_TRUE(readBinding(leaf.get(), binding));
    EXPECT_EQ(binding.container, "dir\\name\n[KeyProvInfo]\nContainerName=evil\\x41");
    EXPECT_EQ(binding.provider, MS_ENH_RSA_AES_PROV_NAME);
    EXPECT_EQ(binding.type, 24u);

    // Setting null data removes the binding, and its file beside the certificate goes with it.
    ASSERT_TRUE(CertSetCertificateContextProperty(leaf.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
    EXPECT_FALSE(fileExists(base + ".ini"));

    StorePtr readOnly = openSystem("MY", false, CERT_STORE_READONLY_FLAG);
    ContextPtr fromReadOnly = findBySha1(readOnly.get(), "leaf");
    // A context found through a read-only store cannot be given a binding, and the call fails with
    // E_ACCESSDENIED.
    EXPECT_FALSE(setBinding(fromReadOnly.get(), "x", "", 24, 2));
    EXPECT_EQ(GetLastError(), E_ACCESSDENIED);
}

// The SHA-1 property gives the digest the store read with the certificate; the shared bytes are the
// context's, and stay the caller's whatever the store does afterwards.
TEST(CertStoreTest, Sha1PropertyAndSharedBytes)
{
    StoreRoot root;
    const std::string base = root.putCertificate(false, "MY", "leaf");
    std::shared_ptr<const std::vector<BYTE>> shared;
    {
        StorePtr store = openSystem("MY");
        ContextPtr leaf = findBySha1(store.get(), "leaf");
        ASSERT_TRUE(leaf);
        DWORD size = 0;
        ASSERT_TRUE(CertGetCertificateContextProperty(leaf.get(), CERT_SHA1_HASH_PROP_ID, nullptr, &size));
        // A SHA-1 digest is 20 bytes.
        EXPECT_EQ(size, 20u);
        std::string digest(20, '\0');
        ASSERT_TRUE(
            CertGetCertificateContextProperty(leaf.get(), CERT_SHA1_HASH_PROP_ID, digest.data(), &size));
        EXPECT_EQ(digest, fromHex(fixtureLine("leaf.sha1")));
        // 19 bytes is too small: the call fails with ERROR_MORE_DATA and reports the 20 bytes it
        // needs.
        DWORD smallSize = 19;
        EXPECT_FALSE(
            CertGetCertificateContextProperty(leaf.get(), CERT_SHA1_HASH_PROP_ID, digest.data(), &smallSize));
        EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
        EXPECT_EQ(smallSize, 20u);
        // Read only: the digest follows the bytes.
        EXPECT_FALSE(CertSetCertificateContextProperty(leaf.get(), CERT_SHA1_HASH_PROP_ID, 0, digest.data()));
        EXPECT_EQ(GetLastError(), E_INVALIDARG);

        // The shared bytes are taken while the store is still open and then kept past its close
        // below.
        shared = CertSharedEncoding(leaf.get());
        ASSERT_TRUE(shared);
        EXPECT_EQ(std::string(shared->begin(), shared->end()), derOf(leaf.get()));
        ContextPtr created = contextOf("other");
        // A context created outside any store has shared bytes too.
        const std::shared_ptr<const std::vector<BYTE>> createdBytes = CertSharedEncoding(created.get());
        ASSERT_TRUE(createdBytes);
        EXPECT_EQ(std::string(createdBytes->begin(), createdBytes->end()), readFixture("other.der"));
    }
    // The file now holds another certificate and the store has read it: the bytes shared before are
    // still the old certificate's.
    writeFile(base + ".cer", readFixture("root.der"));
    StorePtr store = openSystem("MY");
    EXPECT_EQ(enumerate(store.get()), std::vector<std::string>{readFixture("root.der")});
    EXPECT_EQ(std::string(shared->begin(), shared->end()), readFixture("leaf.der"));
    const int unknown = 0;
    // A pointer that is not a context yields no shared bytes.
    EXPECT_FALSE(CertSharedEncoding(reinterpret_cast<PCCERT_CONTEXT>(&unknown)));
}

TEST(CertStoreTest, AddDispositions)
{
    StoreRoot root;
    // leaf starts bound to old-container, renewed-old to renewed; renewed-old and renewed-new
    // share issuer and serial.
    const std::string leafBase = root.putCertificate(false, "MY", "leaf", "old-container");
    const std::string oldBase = root.putCertificate(false, "MY", "renewed-old", "renewed");

    struct Case
    {
        const char* fixture;
        DWORD disposition;
        bool succeeds;
        DWORD error;
        const char* storedFixture; // what the store holds afterwards for this issuer and serial
        const char* container;     // its binding afterwards
    };
    // Rows run in order against the same files, so each sees the state the rows before it left.
    // Example: leaf with CERT_STORE_ADD_USE_EXISTING succeeds but keeps old-container, while
    // CERT_STORE_ADD_REPLACE_EXISTING writes new-container; the second-to-last row fails only
    // because the row before it stored renewed-new.
    const Case cases[] = {
        {"leaf", CERT_STORE_ADD_NEW, false, CRYPT_E_EXISTS, "leaf", "old-container"},
        {"leaf", CERT_STORE_ADD_NEWER, false, CRYPT_E_EXISTS, "leaf", "old-container"},
        {"leaf", CERT_STORE_ADD_USE_EXISTING, true, 0, "leaf", "old-container"},
        {"leaf", CERT_STORE_ADD_REPLACE_EXISTING, true, 0, "leaf", "new-container"},
        {"renewed-new", CERT_STORE_ADD_NEW, false, CRYPT_E_EXISTS, "renewed-old", "renewed"},
        {"renewed-new", CERT_STORE_ADD_NEWER, true, 0, "renewed-new", "new-container"},
        // The store now holds the newer one: the older one is refused.
        {"renewed-old", CERT_STORE_ADD_NEWER, false, CRYPT_E_EXISTS, "renewed-new", "new-container"},
        {"other", CERT_STORE_ADD_NEW, true, 0, "other", "new-container"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " disposition " + std::to_string(c.disposition));
        // A fresh handle for each row, so no state carries over in memory between rows.
        StorePtr store =
            openSystem("MY", false, CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_UPDATE_KEYID_FLAG);
        ContextPtr context = contextOf(c.fixture);
        // Each candidate carries new-container, so the binding read back shows whether the added
        // context's properties were written.
        ASSERT_TRUE(setBinding(context.get(), "new-container", "", 24, 2));
        PCCERT_CONTEXT stored = nullptr;
        SetLastError(0);
        EXPECT_EQ(CertAddCertificateContextToStore(store.get(), context.get(), c.disposition, &stored),
                  c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(stored, nullptr);
        } else {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->hCertStore, store.get());
            CertFreeCertificateContext(stored);
        }
        // Read back from disk through a fresh handle.
        StorePtr reread = openSystem("MY");
        ContextPtr held = findBySha1(reread.get(), c.storedFixture);
        ASSERT_TRUE(held);
        Binding binding;
        ASSERT_TRUE(readBinding(held.get(), binding));
        EXPECT_EQ(binding.container, c.container);
    }
    // The replaced older certificate left no files behind.
    EXPECT_FALSE(fileExists(oldBase + ".cer"));
    EXPECT_FALSE(fileExists(oldBase + ".ini"));
    StorePtr store = openSystem("MY");
    // leaf, renewed-new and other remain.
    EXPECT_EQ(enumerate(store.get()).size(), 3u);
    EXPECT_TRUE(fileExists(leafBase + ".cer"));
}

TEST(CertStoreTest, ReadOnlyStoreAndMemoryStoreAdds)
{
    StoreRoot root;
    StorePtr readOnly = openSystem("CA", false, CERT_STORE_READONLY_FLAG);
    ContextPtr inter = contextOf("inter");
    // A read-only store refuses the add with E_ACCESSDENIED and creates no folder.
    EXPECT_FALSE(CertAddCertificateContextToStore(readOnly.get(), inter.get(), CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), E_ACCESSDENIED);
    EXPECT_FALSE(fileExists(root.storeFolder(false, "CA")));

    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    // Adding the same certificate twice with CERT_STORE_ADD_USE_EXISTING succeeds both times and
    // keeps one copy.
    EXPECT_TRUE(
        CertAddCertificateContextToStore(memory.get(), inter.get(), CERT_STORE_ADD_USE_EXISTING, nullptr));
    EXPECT_TRUE(
        CertAddCertificateContextToStore(memory.get(), inter.get(), CERT_STORE_ADD_USE_EXISTING, nullptr));
    EXPECT_EQ(enumerate(memory.get()).size(), 1u);
    // A memory store writes nothing under the store root.
    EXPECT_FALSE(fileExists(root.path() + "/root/stores"));

    // The first add makes the folders, private to the user.
    StorePtr writable = openSystem("CA");
    ASSERT_TRUE(CertAddCertificateContextToStore(writable.get(), inter.get(), CERT_STORE_ADD_NEW, nullptr));
    for (const std::string& folder :
         {root.path() + "/root", root.path() + "/root/stores", root.path() + "/root/stores/CurrentUser",
          root.storeFolder(false, "CA")}) {
        // Every folder on the way to the store is created with mode 0700.
        EXPECT_EQ(fileMode(folder), 0700u) << folder;
    }
    // The certificate file is named by its hex SHA-1 with .cer and has mode 0600.
    EXPECT_EQ(fileMode(root.storeFolder(false, "CA") + "/" + fixtureLine("inter.sha1") + ".cer"), 0600u);
}

// Each step of an enumeration goes on after the certificate it handed out last: a certificate
// added meanwhile comes at the end, and one replaced in place ends the enumeration there.
TEST(CertStoreTest, EnumerationGoesOnAfterTheLastCertificateWhileTheStoreChanges)
{
    StoreRoot root;
    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    for (const char* fixture : {"leaf", "other"}) {
        ASSERT_TRUE(CertAddCertificateContextToStore(memory.get(), contextOf(fixture).get(), CERT_STORE_ADD_NEW,
                                                     nullptr));
    }
    // The first certificate handed out is the first one added.
    PCCERT_CONTEXT context = CertEnumCertificatesInStore(memory.get(), nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(derOf(context), readFixture("leaf.der"));
    // Added after the walk passed leaf, so it must appear after other.
    ASSERT_TRUE(
        CertAddCertificateContextToStore(memory.get(), contextOf("inter").get(), CERT_STORE_ADD_NEW, nullptr));
    std::vector<std::string> rest;
    while ((context = CertEnumCertificatesInStore(memory.get(), context)) != nullptr) {
        rest.push_back(derOf(context));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{readFixture("other.der"), readFixture("inter.der")}));

    // A new walk stops at leaf, which is then replaced in place.
    context = CertEnumCertificatesInStore(memory.get(), nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(memory.get(), contextOf("leaf").get(),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    EXPECT_EQ(CertEnumCertificatesInStore(memory.get(), context), nullptr);
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
}

TEST(CertStoreTest, SimpleDisplayName)
{
    StoreRoot root;
    // Each fixture's subject leads to a different display name; expected values are as listed.
    const std::pair<const char*, const char*> cases[] = {
        {"name-cn", "Common A"},         {"name-ou", "Unit B"},           {"name-o", "Org C"},
        {"name-email", "d@example.org"}, {"name-san", "san@example.org"}, {"name-first", "BR"},
        {"name-utf8", "Zoë Müller"},
    };
    for (const auto& [fixture, expected] : cases) {
        ContextPtr context = contextOf(fixture);
        EXPECT_EQ(displayName(context.get()), expected) << fixture;
    }
    ContextPtr context = contextOf("name-cn");
    // A buffer of 4 characters gets 3 characters and the terminator, and the call returns 4.
    char16_t shortBuffer[4];
    EXPECT_EQ(CertGetNameStringW(context.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, shortBuffer, 4),
              4u);
    EXPECT_EQ(std::u16string(shortBuffer), u"Com");
    // An unknown name type gives just the terminator, a length of 1.
    EXPECT_EQ(CertGetNameStringW(context.get(), 99, 0, nullptr, nullptr, 0), 1u);
}

TEST(CertStoreTest, ChainsWalkIssuersOverTheStoresOfBothLocations)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    // The intermediate is in the local-machine CA store, yet a chain from the current-user MY
    // store reaches it.
    root.putCertificate(true, "CA", "inter");
    root.putCertificate(false, "ROOT", "root");
    // orphan has no issuer in any store, so its chain holds only itself.
    root.putCertificate(false, "MY", "orphan");

    StorePtr my = openSystem("MY");
    EXPECT_EQ(chainOf(my.get(), "leaf"), fixtureDers({"leaf", "inter", "root"}));
    EXPECT_EQ(chainOf(my.get(), "orphan"), fixtureDers({"orphan"}));

    root.putCertificate(false, "MY", "root");
    // Reopened so the newly put root is read; a root in MY forms a chain of one.
    my = openSystem("MY");
    EXPECT_EQ(chainOf(my.get(), "root"), fixtureDers({"root"}));
}

// Of two intermediates of one name, the path takes the one whose key signed the certificate: by
// its authority key identifier, or by the signature where the certificate names no authority key.
// An issuer whose key usage does not allow signing certificates is no issuer. Walked again, the
// signatures that verified are not checked anew, and each belongs to the issuer that verified it:
// "inter", listed before "inter2", did not sign "leaf2".
TEST(CertStoreTest, ChainsTakeTheIssuerThatSignedAndMaySign)
{
    StoreRoot root;
    for (const char* fixture : {"leaf", "leaf2", "nosign-leaf"}) {
        root.putCertificate(false, "MY", fixture);
    }
    // Named so that "inter" is listed first.
    for (const char* fixture : {"inter", "inter2", "nosign-ca"}) {
        // Written directly under the fixture names instead of through putCertificate, so the
        // listing order is known.
        writeFile(root.storeFolder(false, "CA") + "/" + fixture + ".cer", readFixture(std::string(fixture) + ".der"));
    }
    root.putCertificate(false, "ROOT", "root");
    StorePtr my = openSystem("MY");
    // The second walk covers signatures already verified by the first.
    for (int walk = 1; walk <= 2; ++walk) {
        SCOPED_TRACE(walk);
        EXPECT_EQ(chainOf(my.get(), "leaf"), fixtureDers({"leaf", "inter", "root"}));
        EXPECT_EQ(chainOf(my.get(), "leaf2"), fixtureDers({"leaf2", "inter2", "root"}));
        EXPECT_EQ(chainOf(my.get(), "nosign-leaf"), fixtureDers({"nosign-leaf"}));
    }
}

// An issuer of the right name whose RSA modulus is negative: no key is made from its parameters, so
// the walk takes the key OpenSSL reads from the certificate in full, as it did before keys were made
// from parameters, and shows it where no issuer's key verifies, as it did then.
TEST(CertStoreTest, ChainsJudgeAnIssuerWithANegativeModulusByItsFullReading)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    std::string broken = readFixture("inter.der");
    // The modulus of the 2048-bit key: INTEGER of 257 bytes, the first a zero that keeps it positive.
    const std::string modulus("\x02\x82\x01\x01\x00", 5);
    const size_t at = broken.find(modulus);
    ASSERT_NE(at, std::string::npos);
    // at+4 is the leading zero byte; 0x80 sets the top bit of the first content byte, which makes
    // the DER INTEGER negative.
    broken[at + 4] = '\x80';
    writeFile(root.storeFolder(false, "CA") + "/broken.cer", broken);
    StorePtr my = openSystem("MY");
    // The chain stops at the broken issuer, and that certificate is still shown.
    EXPECT_EQ(chainOf(my.get(), "leaf"), (std::vector<std::string>{readFixture("leaf.der"), broken}));
}

// Paths over EC keys (a P-384 root over a P-256 leaf), an Ed25519 root and an RSA-PSS signature.
TEST(CertStoreTest, ChainsOfEcEd25519AndPssSignatures)
{
    StoreRoot root;
    for (const char* fixture : {"ec-leaf", "ed-leaf", "leaf-pss"}) {
        root.putCertificate(false, "MY", fixture);
    }
    // The RSA-PSS leaf chains through the ordinary intermediate and root.
    root.putCertificate(false, "CA", "inter");
    for (const char* fixture : {"ec-root", "ed-root", "root"}) {
        root.putCertificate(false, "ROOT", fixture);
    }
    StorePtr my = openSystem("MY");
    EXPECT_EQ(chainOf(my.get(), "ec-leaf"), fixtureDers({"ec-leaf", "ec-root"}));
    EXPECT_EQ(chainOf(my.get(), "ed-leaf"), fixtureDers({"ed-leaf", "ed-root"}));
    EXPECT_EQ(chainOf(my.get(), "leaf-pss"), fixtureDers({"leaf-pss", "inter", "root"}));
}

TEST(CertStoreTest, ChainFindsTheIssuerInTheAdditionalStore)
{
    StoreRoot root;
    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    for (const char* fixture : {"leaf", "inter"}) {
        ContextPtr context = contextOf(fixture);
        ASSERT_TRUE(
            CertAddCertificateContextToStore(memory.get(), context.get(), CERT_STORE_ADD_NEW, nullptr));
    }
    ContextPtr leaf = contextOf("leaf");
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // No chain parameters at all; the issuer must come from the memory store alone.
    ASSERT_TRUE(
        CertGetCertificateChain(nullptr, leaf.get(), nullptr, memory.get(), nullptr, 0, nullptr, &chain));
    // No root exists anywhere, so the path is leaf and inter only.
    ASSERT_EQ(chain->rgpChain[0]->cElement, 2u);
    EXPECT_EQ(derOf(chain->rgpChain[0]->rgpElement[1]->pCertContext), readFixture("inter.der"));
    CertFreeCertificateChain(chain);
}

TEST(CertStoreTest, AStoreIsReadAndDecodedAgainOnlyWhereItsFilesChanged)
{
    StoreRoot root;
    const std::string leaf = root.putCertificate(false, "MY", "leaf");
    const std::string other = root.putCertificate(false, "MY", "other");
    // Each certificate of a reading with its decoded form, held so that no address is reused.
    using Reading = std::map<std::string, X509Ptr>;
    // Each reading opens a fresh store handle, so any reuse comes from state kept outside the
    // handle.
    const auto read = [] {
        Reading reading;
        StorePtr store = openSystem("MY");
        EXPECT_TRUE(store);
        PCCERT_CONTEXT context = nullptr;
        while (store && (context = CertEnumCertificatesInStore(store.get(), context)) != nullptr) {
            X509Ptr decoded = CertDecodedCertificate(context);
            EXPECT_TRUE(decoded);
            // The decoded form is that of the context's bytes, without its key.
            unsigned char* der = nullptr;
            const int length = i2d_X509(decoded.get(), &der);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(der), std::max(length, 0)), derOf(context));
            OPENSSL_free(der);
            EXPECT_EQ(X509_get0_pubkey(decoded.get()), nullptr);
            reading.emplace(derOf(context), std::move(decoded));
        }
        return reading;
    };
    const std::string leafDer = readFixture("leaf.der");
    const std::string otherDer = readFixture("other.der");
    const std::string rootDer = readFixture("root.der");

    const Reading first = read();
    ASSERT_EQ(first.size(), 2u);
    // Nothing changed: the certificates decoded at the first reading are taken as they are.
    const Reading again = read();
    ASSERT_EQ(again.size(), 2u);
    // The same X509 pointer means the decoded certificate was reused, not decoded again.
    EXPECT_EQ(again.at(leafDer).get(), first.at(leafDer).get());
    EXPECT_EQ(again.at(otherDer).get(), first.at(otherDer).get());

    // A file written over in place holds another certificate: that one is read anew, the other not.
    writeFile(leaf + ".cer", rootDer);
    const Reading changed = read();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed.count(leafDer), 0u);
    ASSERT_EQ(changed.count(rootDer), 1u);
    EXPECT_EQ(changed.at(otherDer).get(), first.at(otherDer).get());

    // A file whose times changed is read again even where its bytes did not.
    ASSERT_EQ(utimensat(AT_FDCWD, (other + ".cer").c_str(), nullptr, 0), 0);
    const Reading touched = read();
    ASSERT_EQ(touched.count(otherDer), 1u);
    // A new decoded object for the touched file, while the unchanged root file keeps its earlier
    // one.
    EXPECT_NE(touched.at(otherDer).get(), first.at(otherDer).get());
    EXPECT_EQ(touched.at(rootDer).get(), changed.at(rootDer).get());

    // A binding written beside a certificate since the last reading is read; a file removed is gone.
    root.putCertificate(false, "MY", "other", "Bound Later", "", 24, 2);
    ASSERT_EQ(std::remove((leaf + ".cer").c_str()), 0);
    StorePtr store = openSystem("MY");
    ASSERT_TRUE(store);
    EXPECT_EQ(enumerate(store.get()), std::vector<std::string>{otherDer});
    // other is now the only certificate, so the first one enumerated is other.
    const ContextPtr bound(CertEnumCertificatesInStore(store.get(), nullptr));
    ASSERT_TRUE(bound);
    Binding binding;
    ASSERT_TRUE(readBinding(bound.get(), binding));
    EXPECT_EQ(binding.container, "Bound Later");
}
