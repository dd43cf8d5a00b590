/*
 * Checks that certificates put into the user's MY store lead to their private keys through the key
 * containers named for them, and that a PKCS#12 export holds the private key only when its key may
 * be exported. myCertificate opens MY again for each lookup and finds a fixture by its SHA-1 hash.
 * exportPfx copies one certificate into a memory store and exports that store with the usual
 * two-call size query. OpenSSL then reads the PFX back, and the moduli it reports are compared
 * with the fixture's.
 */
#include "StoreTestSupport.h"

#include "platform/certstore/CertStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace wincrypt_compat;
using namespace storetest;

namespace {

struct StoreCloser
{
    void operator()(CertStoreState* store) const { CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG); }
};
using StorePtr = std::unique_ptr<CertStoreState, StoreCloser>;

struct ContextFreer
{
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;

// The hash comes from the fixture's .sha1 file; the pointer is empty if MY has no such
// certificate.
ContextPtr myCertificate(const std::string& fixture)
{
    StorePtr store(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr, CERT_SYSTEM_STORE_CURRENT_USER, u"MY"));
    const std::string sha1 = fromHex(fixtureLine(fixture + ".sha1"));
    const CRYPT_HASH_BLOB blob{static_cast<DWORD>(sha1.size()), reinterpret_cast<const BYTE*>(sha1.data())};
    return ContextPtr(
        CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr));
}

// Exports the certificate alone in a memory store, as the digital-ID export does.
bool exportPfx(PCCERT_CONTEXT context, DWORD flags, std::string& pfx)
{
    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(
        CertAddCertificateContextToStore(memory.get(), context, CERT_STORE_ADD_USE_EXISTING, nullptr));
    CRYPT_DATA_BLOB blob{0, nullptr};
    // The first call, with a null buffer, sets cbData to the size needed; the second writes into
    // pfx, and the resize keeps the size that call reports.
    if (!PFXExportCertStoreEx(memory.get(), &blob, u"4711-pass", nullptr, flags)) {
        return false;
    }
    pfx.assign(blob.cbData, '\0');
    blob.pbData = reinterpret_cast<BYTE*>(pfx.data());
    const bool ok = PFXExportCertStoreEx(memory.get(), &blob, u"4711-pass", nullptr, flags);
    pfx.resize(blob.cbData);
    return ok;
}

} // namespace

TEST(PrivateKeyExportTest, AcquireCertificatePrivateKey)
{
    StoreRoot root;
    // The last argument names a container: leaf's exists below, other's container is never
    // created, and root names none.
    root.putCertificate(false, "MY", "leaf", "with-key");
    root.putCertificate(false, "MY", "other", "no-container");
    root.putCertificate(false, "MY", "root");
    root.putKey("with-key", "", PROV_RSA_AES, "leaf.key", false);
    // The "empty" container holds only an exchange key.
    root.putKey("empty", "", PROV_RSA_AES, "leaf.key", false, AT_KEYEXCHANGE);

    HCRYPTPROV provider = nullptr;
    DWORD keySpec = 0;
    bool mustFree = false;
    ContextPtr leaf = myCertificate("leaf");
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(leaf.get(), 0, nullptr, &provider, &keySpec, &mustFree));
    EXPECT_EQ(keySpec, AT_SIGNATURE);
    // mustFree reports that the caller owns the returned provider, so it is released at once.
    EXPECT_TRUE(mustFree);
    EXPECT_TRUE(CryptReleaseContext(provider, 0));

    // root has no key property at all and fails with CRYPT_E_NO_KEY_PROPERTY; other names a
    // container that does not exist and fails with NTE_BAD_KEYSET.
    const std::pair<const char*, DWORD> failures[] = {
        {"root", CRYPT_E_NO_KEY_PROPERTY},
        {"other", NTE_BAD_KEYSET},
    };
    for (const auto& [fixture, error] : failures) {
        ContextPtr context = myCertificate(fixture);
        EXPECT_FALSE(
            CryptAcquireCertificatePrivateKey(context.get(), 0, nullptr, &provider, &keySpec, &mustFree));
        EXPECT_EQ(GetLastError(), error) << fixture;
        EXPECT_EQ(provider, nullptr);
    }
    // A container that holds only an exchange key has no signature key.
    ContextPtr other = myCertificate("other");
    std::u16string container = u"empty";
    // Points other at the "empty" container and asks for its signature key.
    CRYPT_KEY_PROV_INFO info{container.data(), nullptr, PROV_RSA_AES, 1, 0, nullptr, AT_SIGNATURE};
    ASSERT_TRUE(CertSetCertificateContextProperty(other.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    EXPECT_FALSE(CryptAcquireCertificatePrivateKey(other.get(), 0, nullptr, &provider, &keySpec, &mustFree));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
}

TEST(PrivateKeyExportTest, PfxCarriesTheKeyOnlyWhenItMayBeExported)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "leaf", "exportable");
    root.putCertificate(false, "MY", "other", "locked");
    root.putKey("exportable", "", PROV_RSA_AES, "leaf.key", true);
    root.putKey("locked", "", PROV_RSA_AES, "other.key", false);

    std::string pfx;
    // With an exportable key, the PFX holds both the key and the certificate, and both carry the
    // leaf's modulus.
    ASSERT_TRUE(exportPfx(myCertificate("leaf").get(),
                          EXPORT_PRIVATE_KEYS | PKCS12_INCLUDE_EXTENDED_PROPERTIES, pfx));
    const std::string file = root.scratch("leaf.p12");
    writeFile(file, pfx);
    std::string keyPem;
    ASSERT_EQ(runOpenssl({"pkcs12", "-in", file, "-passin", "pass:4711-pass", "-nocerts", "-nodes"}, &keyPem),
              0);
    writeFile(root.scratch("leaf-key.pem"), keyPem);
    EXPECT_EQ(opensslModulus("rsa", root.scratch("leaf-key.pem")), fixtureLine("leaf.modulus"));
    std::string certPem;
    ASSERT_EQ(
        runOpenssl({"pkcs12", "-in", file, "-passin", "pass:4711-pass", "-nokeys", "-clcerts"}, &certPem), 0);
    writeFile(root.scratch("leaf-cert.pem"), certPem);
    EXPECT_EQ(opensslModulus("x509", root.scratch("leaf-cert.pem")), fixtureLine("leaf.modulus"));

    // Without REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY, a key that may not be exported is left out
    // and the export still succeeds.
    ASSERT_TRUE(exportPfx(myCertificate("other").get(), EXPORT_PRIVATE_KEYS, pfx));
    writeFile(file, pfx);
    ASSERT_EQ(runOpenssl({"pkcs12", "-in", file, "-passin", "pass:4711-pass", "-nocerts", "-nodes"}, &keyPem),
              0);
    EXPECT_EQ(keyPem.find("PRIVATE KEY"), std::string::npos);

    // With that flag, the same export fails instead, with NTE_BAD_KEY_STATE.
    EXPECT_FALSE(exportPfx(myCertificate("other").get(),
                           EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY, pfx));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);

    // A 10-byte buffer is too small: the export fails with ERROR_MORE_DATA and sets cbData to the
    // size needed.
    CRYPT_DATA_BLOB tooSmall{10, reinterpret_cast<BYTE*>(pfx.data())};
    StorePtr memory(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, nullptr, 0, nullptr));
    ContextPtr leaf = myCertificate("leaf");
    ASSERT_TRUE(
        CertAddCertificateContextToStore(memory.get(), leaf.get(), CERT_STORE_ADD_USE_EXISTING, nullptr));
    EXPECT_FALSE(PFXExportCertStoreEx(memory.get(), &tooSmall, u"x", nullptr, EXPORT_PRIVATE_KEYS));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_GT(tooSmall.cbData, 10u);
}
