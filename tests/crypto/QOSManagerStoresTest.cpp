/*
 * Tests QOSManager's certificate-store functions against a StoreRoot, which lays out system stores
 * and key containers as folders, and a FakeTokenCache that supplies token data by digest. The
 * tests cover listing personal certificates with their key and token data, the per-certificate
 * summaries built from that listing, CA chain discovery with store names, digital ID export
 * checked with the openssl command line, and the writers that register, enroll and store CA
 * certificates, including how they refuse malformed input. Helpers find records by the SHA-1 of a
 * fixture and read a certificate's key binding back through the wincrypt_compat API. Each test
 * starts from its own StoreRoot.
 */
#include "StoreServicesSupport.h"

#include "crypto/CertStorePtr.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/StoreCertificateSummary.h"
#include "foundation/AppResult.h"
#include "foundation/TextHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace storetest;
using namespace storeservices;
namespace wc = wincrypt_compat;

namespace {

// Provider name for containers held by a token; enumeration does not count a container under this
// provider as a default-provider key (see name-ou).
const std::string TokenProvider = "Tarnwick Standard Cryptographic Service Provider";

// Linear search comparing each record's digest with the fixture's SHA-1, which is recomputed on
// every pass. It returns the first match or nullptr, so callers can ASSERT_NE before
// dereferencing.
QSystemCertificate* recordFor(const QList<QSystemCertificate*>& list, const std::string& fixture)
{
    for (QSystemCertificate* record : list) {
        if (record->digest == sha1Of(fixture)) {
            return record;
        }
    }
    return nullptr;
}

// The files of a store folder, for checks that nothing was written.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a folder that cannot be opened gives an end iterator and an
    // empty list instead of an exception. Because the walk is recursive, subfolders are counted as
    // well as files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        names.push_back(entry.path().string());
    }
    return names;
}

// The four key-provider fields of a certificate, kept as text so tests compare them with strings
// such as "24" and "3".
struct StoredBinding
{
    QString container;
    QString provider;
    QString type;
    QString keySpec;
};

// Opens the chosen location's MY store, finds the certificate by SHA-1 hash and reads its four
// binding fields. If the certificate is missing, it records a non-fatal failure and returns empty
// fields, so the caller's comparisons fail instead of crashing.
StoredBinding bindingOf(const std::string& fixture, bool localMachine = false)
{
    const CertStorePtr store(wc::CertOpenStore(
        wc::CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
        localMachine ? wc::CERT_SYSTEM_STORE_LOCAL_MACHINE : wc::CERT_SYSTEM_STORE_CURRENT_USER, u"MY"));
    const QByteArray sha1 = sha1Of(fixture);
    // The blob points into sha1, which stays alive until the find call returns because both are
    // locals of this function.
    const wc::CRYPT_HASH_BLOB blob{static_cast<wc::DWORD>(sha1.size()),
                                   reinterpret_cast<const wc::BYTE*>(sha1.constData())};
    // The context is declared after the store, so it is released before the store when the
    // function returns.
    const CertContextPtr context(wc::CertFindCertificateInStore(store.get(), wc::X509_ASN_ENCODING, 0,
                                                                wc::CERT_FIND_SHA1_HASH, &blob, nullptr));
    if (!context) {
        ADD_FAILURE() << fixture << " is not in MY";
        return {};
    }
    return {getKeyProviderInfoField(context.get(), KeyProviderField::ContainerName),
            getKeyProviderInfoField(context.get(), KeyProviderField::ProviderName),
            getKeyProviderInfoField(context.get(), KeyProviderField::ProviderType),
            getKeyProviderInfoField(context.get(), KeyProviderField::KeySpec)};
}

// The "MY" stores of the listing tests: leaf in both locations, bound to a key of the default
// provider in the current user's; other only in the local machine's, and on a token as the cache
// says; name-ou bound to a token provider's container; name-o to a key of the full RSA type. The
// cache's record of other is returned.
QSystemCertificate& putPersonalCertificates(StoreRoot& root, FakeTokenCache& cache)
{
    // The first argument selects the local machine's store when true, which is how leaf comes to
    // be in both locations.
    root.putCertificate(false, "MY", "leaf", "alice", "", 24, 2);
    root.putCertificate(true, "MY", "leaf");
    root.putCertificate(true, "MY", "other");
    root.putCertificate(false, "MY", "name-ou", "held-by-token", TokenProvider, 24, 3);
    root.putCertificate(false, "MY", "name-o", "full-rsa", "", 1, 2);
    // The last argument marks whether the key can be exported, as DigitalIdExport relies on: true
    // for exportable and false for locked.
    root.putKey("alice", "", 24, "leaf.key", false);
    root.putKey("held-by-token", TokenProvider, 24, "other.key", false);
    root.putKey("full-rsa", "", 1, "other.key", true);
    // Entry keyed by other's SHA-1. When this cache is passed, its fields replace the store's
    // label and token fields for other. The reference is returned so the listing test can hand it
    // to takePlace.
    QSystemCertificate& cached = cache.add(sha1Of("other"));
    cached.label = "Bob on the token";
    cached.tokenLabel = "Token One";
    cached.tokenFlags = 0x40D;
    cached.slotId = 3;
    return cached;
}

// The digital ID's key and certificate moduli as the openssl command line reads them.
void expectKeyMatchesCertificate(const StoreRoot& root, const QDigitalID& id, const std::string& fixture)
{
    QByteArray p12;
    // An ASSERT failure in this void helper returns only from the helper; the calling test keeps
    // running.
    ASSERT_EQ(id.save(p12, "check", "check"), 0u);
    const std::string p12File = root.scratch("id.p12");
    writeFile(p12File, p12.toStdString());
    std::string keyPem;
    // The PKCS#12 is split into a key-only PEM and a client-certificate PEM, so each modulus can
    // be read separately.
    ASSERT_EQ(runOpenssl({"pkcs12", "-in", p12File, "-passin", "pass:check", "-nocerts", "-nodes"}, &keyPem),
              0);
    std::string certPem;
    ASSERT_EQ(
        runOpenssl({"pkcs12", "-in", p12File, "-passin", "pass:check", "-nokeys", "-clcerts"}, &certPem), 0);
    writeFile(root.scratch("id-key.pem"), keyPem);
    writeFile(root.scratch("id-cert.pem"), certPem);
    const std::string keyModulus = opensslModulus("rsa", root.scratch("id-key.pem"));
    // Without this check, two failed modulus reads would compare equal as empty text.
    EXPECT_FALSE(keyModulus.empty());
    EXPECT_EQ(keyModulus, opensslModulus("x509", root.scratch("id-cert.pem")));
    EXPECT_EQ(keyModulus, opensslModulus("x509", fixturePath(fixture + ".pem")));
}

} // namespace

TEST(QOSManagerStoresTest, PrintLastErrorNeverReportsAFailureAsSuccess)
{
    StoreRoot root;
    LogCapture log(root);
    // A last error of zero must still come back as a failure code. The returned code is the one
    // printed in the WARN line.
    wc::SetLastError(0);
    EXPECT_EQ(printLastError("[CAPI] Something failed."), 0x80004005u);
    wc::SetLastError(wc::NTE_BAD_KEYSET);
    EXPECT_EQ(printLastError("[CAPI] Error while acquiring context. %1"), 0x80090016u);
    EXPECT_TRUE(log.hasLine("WARN", "\"[CAPI] Something failed.\" \" ERROR CryptoApi (0x80004005).\""));
    // The caller's message is logged as it is: a placeholder in it stays unfilled.
    EXPECT_TRUE(log.hasLine(
        "WARN", "\"[CAPI] Error while acquiring context. %1\" \" ERROR CryptoApi (0x80090016).\""));
    // For a known error, the system's message text is also logged at ERROR level.
    EXPECT_TRUE(log.hasLine("ERROR", "Keyset does not exist."));
}

TEST(QOSManagerStoresTest, EnumerationListsEachCertificateOnceWithItsKeyAndTokenData)
{
    StoreRoot root;
    FakeTokenCache cache;
    putPersonalCertificates(root, cache);

    RecordList records;
    // Five putCertificate calls give four records, because leaf is in both locations and is listed
    // only once.
    EXPECT_EQ(QOSManager::enumerateSystemCertificates(records.list, &cache), 0u);
    ASSERT_EQ(records.list.size(), 4);
    // The current user's store comes first; its copy of a certificate in both locations wins.
    EXPECT_EQ(records.list.last()->digest, sha1Of("other"));

    const QSystemCertificate* leaf = recordFor(records.list, "leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->hasCapiPrivateKey);
    EXPECT_EQ(leaf->label, "Alice Store");
    // leaf has no cache entry, so its token fields stay zero.
    EXPECT_EQ(leaf->tokenFlags, 0u);
    EXPECT_EQ(leaf->slotId, 0u);
    EXPECT_FALSE(leaf->isCA);
    EXPECT_EQ(leaf->certificate->data(), derOf("leaf"));

    const QSystemCertificate* other = recordFor(records.list, "other");
    ASSERT_NE(other, nullptr);
    // other's store entry has no key binding, so it has no CAPI key even though it is on a token.
    EXPECT_FALSE(other->hasCapiPrivateKey);
    EXPECT_EQ(other->label, "Bob on the token");
    EXPECT_EQ(other->tokenLabel, "Token One");
    EXPECT_EQ(other->tokenFlags, 0x40Du);
    EXPECT_EQ(other->slotId, 3u);

    // A container of another provider is not a key of the default provider.
    const QSystemCertificate* tokenBound = recordFor(records.list, "name-ou");
    ASSERT_NE(tokenBound, nullptr);
    EXPECT_FALSE(tokenBound->hasCapiPrivateKey);
    EXPECT_EQ(tokenBound->label, "Unit B");

    const QSystemCertificate* fullRsa = recordFor(records.list, "name-o");
    ASSERT_NE(fullRsa, nullptr);
    // A container of type 1 under the default provider still counts as a CAPI key.
    EXPECT_TRUE(fullRsa->hasCapiPrivateKey);

    // Without a token cache, every certificate is a store certificate.
    RecordList again;
    EXPECT_EQ(QOSManager::enumerateSystemCertificates(again.list, nullptr), 0u);
    // Without the cache, other's label is the store's own name.
    EXPECT_EQ(recordFor(again.list, "other")->label, "Bob Store");
}

// The Digital IDs list's reading gives, for each certificate of the records and in their order,
// what the records' certificates say: texts, dates, key, token and digest; the certificate itself is
// the store's bytes, decoded when asked for.
TEST(QOSManagerStoresTest, TheListingShowsWhatTheRecordsHoldInTheirOrder)
{
    StoreRoot root;
    FakeTokenCache cache;
    const QSystemCertificate& cached = putPersonalCertificates(root, cache);

    // The casts give the braced list a single element type. The body runs once with the cache and
    // once without.
    for (TokenCertificateLookup* tokens :
         {static_cast<TokenCertificateLookup*>(&cache), static_cast<TokenCertificateLookup*>(nullptr)}) {
        SCOPED_TRACE(tokens != nullptr ? "with the token cache" : "without");
        RecordList records;
        ASSERT_EQ(QOSManager::enumerateSystemCertificates(records.list, tokens), 0u);
        std::vector<StoreCertificateSummary> listed;
        ASSERT_EQ(QOSManager::listPersonalCertificates(
                      tokens, [&listed](StoreCertificateSummary&& id) { listed.push_back(std::move(id)); }),
                  0u);
        // Exactly one summary per record, compared by index, so the listing must keep the records'
        // order.
        ASSERT_EQ(listed.size(), static_cast<size_t>(records.list.size()));
        for (size_t index = 0; index < listed.size(); ++index) {
            const StoreCertificateSummary& id = listed[index];
            const QSystemCertificate& record = *records.list.at(static_cast<int>(index));
            SCOPED_TRACE(record.certificate->subjectLabel().toStdString());
            EXPECT_EQ(id.digest, record.digest);
            EXPECT_EQ(id.issuedTo, record.certificate->subjectLabel());
            EXPECT_EQ(id.issuedBy, record.certificate->issuerCommonName());
            EXPECT_EQ(id.expiration, localDateTimeText(record.certificate->expirationDate()));
            EXPECT_EQ(id.daysToExpire, record.certificate->daysToExpire());
            EXPECT_EQ(id.hasCapiPrivateKey, record.hasCapiPrivateKey);
            EXPECT_EQ(id.label, record.label);
            EXPECT_EQ(id.tokenLabel, record.tokenLabel);
            EXPECT_EQ(id.tokenFlags, record.tokenFlags);
            EXPECT_EQ(id.slotId, record.slotId);
            ASSERT_TRUE(id.encoded);
            // encoded holds the store's DER bytes unchanged.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(id.encoded->data()),
                                 static_cast<int>(id.encoded->size())),
                      record.certificate->data());
            // record() builds a new QSystemCertificate from the summary; the checks below require
            // that it match the enumerated record.
            const std::unique_ptr<QSystemCertificate> decoded = id.record();
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(decoded->certificate->data(), record.certificate->data());
            EXPECT_EQ(decoded->digest, record.digest);
            EXPECT_EQ(decoded->label, record.label);
            EXPECT_EQ(decoded->slotId, record.slotId);
            // Decoded in full when asked: its key is there.
            EXPECT_FALSE(decoded->certificate->modulus().isEmpty());
        }
    }

    // Without the token, the certificate takes the store's own name again.
    std::vector<StoreCertificateSummary> listed;
    // The status is not checked here; this listing only supplies other's summary, which is last as
    // in the enumeration.
    QOSManager::listPersonalCertificates(
        &cache, [&listed](StoreCertificateSummary&& id) { listed.push_back(std::move(id)); });
    StoreCertificateSummary& other = listed.back();
    ASSERT_EQ(other.digest, sha1Of("other"));
    EXPECT_TRUE(other.onToken());
    // takePlace returns true only when it changes the summary. Dropping the token works once, a
    // second nullptr changes nothing, and the cached record restores the token fields.
    EXPECT_TRUE(other.takePlace(nullptr));
    EXPECT_FALSE(other.onToken());
    EXPECT_EQ(other.label, "Bob Store");
    EXPECT_EQ(other.tokenLabel, QString());
    EXPECT_FALSE(other.takePlace(nullptr));
    EXPECT_TRUE(other.takePlace(&cached));
    EXPECT_EQ(other.label, "Bob on the token");
    EXPECT_EQ(other.slotId, 3u);
}

TEST(QOSManagerStoresTest, UnreadableStoresAreSkipped)
{
    StoreRoot root;
    root.putCertificate(true, "MY", "other");
    // A plain file at the current user's MY folder makes that store unreadable, but the local
    // machine's store is still read.
    writeFile(root.storeFolder(false, "MY"), "a file where the folder should be");
    RecordList records;
    EXPECT_EQ(QOSManager::enumerateSystemCertificates(records.list, nullptr), 0u);
    ASSERT_EQ(records.list.size(), 1);
    EXPECT_EQ(records.list.first()->digest, sha1Of("other"));

    RecordList chain;
    // The leaf lookup for other reports NotInWindowsStore and adds nothing to the list.
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("other"), chain.list, nullptr),
              NotInWindowsStore);
    EXPECT_TRUE(chain.list.isEmpty());
}

TEST(QOSManagerStoresTest, CaChainCarriesTheStoreNames)
{
    StoreRoot root;
    // Chain layout: leaf in the current user's MY, its issuer in CA, the root in the local
    // machine's ROOT, and orphan with no issuer stored.
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "CA", "inter");
    root.putCertificate(true, "ROOT", "root");
    root.putCertificate(false, "MY", "orphan");

    FakeTokenCache cache;
    cache.add(sha1Of("root")).label = "Root on the token";
    RecordList chain;
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("leaf"), chain.list, &cache), 0u);
    // The leaf itself is not part of the chain; only inter and root come back, issuer first.
    ASSERT_EQ(chain.list.size(), 2);
    EXPECT_EQ(chain.list[0]->digest, sha1Of("inter"));
    EXPECT_EQ(chain.list[0]->systemStore, QByteArray("Intermediate CA's"));
    EXPECT_EQ(chain.list[0]->label, "Keystead Store Intermediate");
    EXPECT_TRUE(chain.list[0]->isCA);
    EXPECT_EQ(chain.list[1]->digest, sha1Of("root"));
    EXPECT_EQ(chain.list[1]->systemStore, QByteArray("Trusted Root CA's"));
    // The cache's label replaces the store's label for the root.
    EXPECT_EQ(chain.list[1]->label, "Root on the token");

    // Already listed CAs are not added twice.
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("leaf"), chain.list, &cache), 0u);
    // A second call into the same list checks the entries already there, so the size stays two.
    EXPECT_EQ(chain.list.size(), 2);

    RecordList orphan;
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("orphan"), orphan.list, nullptr), 0u);
    // A certificate whose issuer is in no store gives an empty chain with status 0.
    EXPECT_TRUE(orphan.list.isEmpty());
    RecordList unknown;
    // A digest that is in no store is reported as NotInWindowsStore.
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("other"), unknown.list, nullptr),
              NotInWindowsStore);
}

TEST(QOSManagerStoresTest, CaInNeitherCaStoreHasNoStoreNameAndSelfSignedHasNoChain)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "MY", "inter");
    root.putCertificate(false, "MY", "root");
    RecordList chain;
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("leaf"), chain.list, nullptr), 0u);
    ASSERT_EQ(chain.list.size(), 2);
    // CAs found only in MY get no store name.
    EXPECT_TRUE(chain.list[0]->systemStore.isEmpty());
    EXPECT_TRUE(chain.list[1]->systemStore.isEmpty());

    RecordList selfSigned;
    EXPECT_EQ(QOSManager::enumerateSystemCACertificates(sha1Of("root"), selfSigned.list, nullptr), 0u);
    // A self-signed certificate has no chain: status 0 and an empty list.
    EXPECT_TRUE(selfSigned.list.isEmpty());
}

TEST(QOSManagerStoresTest, DigitalIdExport)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf", "exportable");
    root.putCertificate(false, "MY", "other", "locked");
    root.putCertificate(false, "MY", "inter");
    // name-cn is bound to a container that putKey never creates.
    root.putCertificate(false, "MY", "name-cn", "nowhere");
    root.putCertificate(true, "MY", "root", "exportable");
    root.putKey("exportable", "", 24, "leaf.key", true);
    root.putKey("locked", "", 24, "other.key", false);

    QDigitalID id;
    // leaf's key is exportable, so the export holds both the certificate and a key that matches
    // it.
    EXPECT_EQ(QOSManager::findSystemDigitalID(sha1Of("leaf"), &id), 0u);
    EXPECT_EQ(id.certificate().data(), derOf("leaf"));
    expectKeyMatchesCertificate(root, id, "leaf");

    const std::pair<const char*, std::uint32_t> failures[] = {
        {"other", KeyNotExportable},
        {"inter", NoPrivateKey},
        {"name-cn", NoPrivateKey},
        // Only the current user's store is searched.
        {"root", NotInWindowsStore},
        {"orphan", NotInWindowsStore},
    };
    // Each failing case gets a fresh QDigitalID; a failure must leave its certificate empty.
    for (const auto& [fixture, code] : failures) {
        QDigitalID failed;
        EXPECT_EQ(QOSManager::findSystemDigitalID(sha1Of(fixture), &failed), code) << fixture;
        EXPECT_TRUE(failed.certificate().isEmpty()) << fixture;
    }
}

TEST(QOSManagerStoresTest, RegisterReplacesTheBindingWithTheTokenContainer)
{
    StoreRoot root;
    // The old binding has keySpec 2; registration must replace the container and provider and set
    // keySpec 3.
    root.putCertificate(false, "MY", "leaf", "old-container", "", 24, 2);
    EXPECT_EQ(
        registerCertificateInStore(derOf("leaf"), "token-container", QString::fromStdString(TokenProvider)),
        0u);
    StoredBinding binding = bindingOf("leaf");
    EXPECT_EQ(binding.container, "token-container");
    EXPECT_EQ(binding.provider, QString::fromStdString(TokenProvider));
    EXPECT_EQ(binding.type, "24");
    EXPECT_EQ(binding.keySpec, "3");

    // A certificate that is not yet stored is added together with its binding.
    EXPECT_EQ(registerCertificateInStore(derOf("other"), "c2", QString::fromStdString(TokenProvider)), 0u);
    EXPECT_EQ(bindingOf("other").container, "c2");
}

TEST(QOSManagerStoresTest, EnrolledCertificateKeepsANewerOrEqualCopy)
{
    StoreRoot root;
    // The store already holds the newer copy, bound to order-new.
    root.putCertificate(false, "MY", "renewed-new", "order-new");
    {
        LogCapture log(root);
        EXPECT_EQ(setCertificateInMyStore(derOf("renewed-old"), "order-old"), 0u);
        EXPECT_EQ(setCertificateInMyStore(derOf("renewed-new"), "order-other"), 0u);
        // The older copy and the equal copy each log the same message once, at INFO level.
        EXPECT_EQ(log.text().count("[CAPI] The certificate was already stored before."), 2);
        EXPECT_TRUE(log.hasLine("INFO", "[CAPI] The certificate was already stored before."));
    }
    // The equal copy does not replace the stored binding, so order-other is never kept.
    EXPECT_EQ(bindingOf("renewed-new").container, "order-new");
    EXPECT_EQ(filesIn(root.storeFolder(false, "MY")).size(), 2u);

    // An older copy is replaced, with the new binding.
    StoreRoot second;
    // Here the store holds the older copy, which the newer enrolment replaces.
    second.putCertificate(false, "MY", "renewed-old", "order-old");
    EXPECT_EQ(setCertificateInMyStore(derOf("renewed-new"), "order-new"), 0u);
    const StoredBinding binding = bindingOf("renewed-new");
    EXPECT_EQ(binding.container, "order-new");
    // The new binding has an empty provider, type 24 and keySpec 2.
    EXPECT_TRUE(binding.provider.isEmpty());
    EXPECT_EQ(binding.type, "24");
    EXPECT_EQ(binding.keySpec, "2");
    // The replaced copy's file, named by its SHA-1 with a .cer ending, is removed.
    EXPECT_FALSE(
        fileExists(second.storeFolder(false, "MY") + "/" + fixtureLine("renewed-old.sha1") + ".cer"));
}

TEST(QOSManagerStoresTest, CaCertificatesGoToKeysteadsOwnStores)
{
    StoreRoot root;
    LogCapture log(root);
    // true sends a certificate to ROOT and false to CA, both under the current user. Storing root
    // a second time logs at WARN, unlike the INFO used for MY.
    EXPECT_EQ(setCaCertificateInRootStore(derOf("root"), true), 0u);
    EXPECT_EQ(setCaCertificateInRootStore(derOf("inter"), false), 0u);
    EXPECT_EQ(setCaCertificateInRootStore(derOf("root"), true), 0u);
    EXPECT_TRUE(log.hasLine("WARN", "[CAPI] The certificate was already stored before."));
    EXPECT_TRUE(fileExists(root.storeFolder(false, "ROOT") + "/" + fixtureLine("root.sha1") + ".cer"));
    EXPECT_TRUE(fileExists(root.storeFolder(false, "CA") + "/" + fixtureLine("inter.sha1") + ".cer"));
    // The recursive count includes folders, which is why the listed folders and files add up to
    // five.
    EXPECT_EQ(filesIn(root.path() + "/root/stores").size(), 5u); // CurrentUser, ROOT, CA and two files
}

TEST(QOSManagerStoresTest, WritersRefuseGarbageAndOverlongNamesWithoutWriting)
{
    StoreRoot root;
    const QByteArray garbage = "not a certificate";
    const QByteArray trailing = derOf("leaf") + "x";
    // Text that is not a certificate and valid DER with an extra trailing byte are both rejected
    // with the same code by every writer.
    for (const QByteArray& bad : {garbage, trailing}) {
        EXPECT_EQ(registerCertificateInStore(bad, "c", QString::fromStdString(TokenProvider)), 0x8009310Bu);
        EXPECT_EQ(setCaCertificateInRootStore(bad, true), 0x8009310Bu);
        EXPECT_EQ(setCaCertificateInRootStore(bad, false), 0x8009310Bu);
        EXPECT_EQ(setCertificateInMyStore(bad, "c"), 0x8009310Bu);
    }
    const QString longest(255, QChar('n'));
    const QString tooLong(256, QChar('n'));
    // A container or provider name of 256 characters, or a name with an embedded NUL, is refused
    // with 87.
    EXPECT_EQ(setCertificateInMyStore(derOf("leaf"), tooLong), 87u);
    EXPECT_EQ(registerCertificateInStore(derOf("leaf"), tooLong, "p"), 87u);
    EXPECT_EQ(registerCertificateInStore(derOf("leaf"), "c", tooLong), 87u);
    EXPECT_EQ(setCertificateInMyStore(derOf("leaf"), QString("a") + QChar(0) + "b"), 87u);
    // No stores folder exists after any of these calls, so each refusal happens before anything is
    // written.
    EXPECT_FALSE(fileExists(root.path() + "/root/stores"));

    // 255 characters is the longest name accepted, and it is read back intact.
    EXPECT_EQ(setCertificateInMyStore(derOf("leaf"), longest), 0u);
    EXPECT_EQ(bindingOf("leaf").container, longest);
}
