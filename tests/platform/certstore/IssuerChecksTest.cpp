#include "StoreTestSupport.h"

#include "common/KeylessCertificate.h"
#include "common/OpenSslPtr.h"
#include "platform/certstore/IssuerChecks.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <map>
#include <string>
#include <vector>

using namespace storetest;

namespace {

const char* const Fixtures[] = {"root",      "inter",       "inter2",  "leaf",    "leaf2",   "leaf-pss",
                                "other",     "lost-inter",  "orphan",  "nosign-ca", "nosign-leaf",
                                "ec-root",   "ec-leaf",     "ed-root", "ed-leaf"};

struct Read
{
    std::string der;
    X509Ptr full;
    X509Ptr keyless;
};

Read readBoth(const std::string& der)
{
    Read read;
    read.der = der;
    const auto* bytes = reinterpret_cast<const unsigned char*>(read.der.data());
    const unsigned char* cursor = bytes;
    read.full.reset(d2i_X509(nullptr, &cursor, static_cast<long>(read.der.size())));
    cursor = bytes;
    read.keyless = KeylessCertificate::fromDer(&cursor, static_cast<long>(read.der.size()));
    return read;
}

// The key the path walk uses: made from the keyless certificate's parameters, else the full one's.
EvpPkeyPtr walkKey(const Read& read)
{
    EvpPkeyPtr key = IssuerChecks::publicKey(read.keyless.get());
    return key ? std::move(key) : IssuerChecks::publicKey(read.full.get());
}

// On certificates read without their keys, the checks answer as OpenSSL's own checks answer on the
// same certificates read in full, for every pair of the fixtures: RSA, RSA-PSS, EC and Ed25519
// signatures, issuers of one name, an authority key identifier that names another key, a key usage
// without certificate signing, and each certificate against itself.
TEST(IssuerChecks, AnswerAsOpenSslsChecksOnTheCertificatesReadInFull)
{
    std::map<std::string, Read> certificates;
    for (const char* name : Fixtures) {
        certificates[name] = readBoth(readFixture(std::string(name) + ".der"));
        const Read& read = certificates[name];
        ASSERT_TRUE(read.full && read.keyless) << name;
        ASSERT_EQ(X509_get0_pubkey(read.keyless.get()), nullptr) << name;
        ERR_clear_error();
        const EvpPkeyPtr made = IssuerChecks::publicKey(read.keyless.get());
        const bool fromParameters = EVP_PKEY_is_a(X509_get0_pubkey(read.full.get()), "RSA") ||
                                    EVP_PKEY_is_a(X509_get0_pubkey(read.full.get()), "EC");
        ASSERT_EQ(made != nullptr, fromParameters) << name;
        if (made) {
            EXPECT_EQ(EVP_PKEY_eq(made.get(), X509_get0_pubkey(read.full.get())), 1) << name;
        }
    }
    int issued = 0;
    int verified = 0;
    for (const auto& [issuerName, issuer] : certificates) {
        const EvpPkeyPtr key = walkKey(issuer);
        ASSERT_TRUE(key) << issuerName;
        for (const auto& [subjectName, subject] : certificates) {
            const std::string pair = issuerName + " over " + subjectName;
            const bool openSslIssued = X509_check_issued(issuer.full.get(), subject.full.get()) == X509_V_OK;
            const bool openSslVerified = X509_verify(subject.full.get(), X509_get0_pubkey(issuer.full.get())) == 1;
            ERR_clear_error();
            EXPECT_EQ(IssuerChecks::issued(issuer.keyless.get(), key.get(), subject.keyless.get()), openSslIssued)
                << pair;
            EXPECT_EQ(IssuerChecks::signatureVerifies(subject.keyless.get(),
                                                      reinterpret_cast<const unsigned char*>(subject.der.data()),
                                                      subject.der.size(), key.get()),
                      openSslVerified)
                << pair;
            issued += openSslIssued ? 1 : 0;
            verified += openSslVerified ? 1 : 0;
        }
    }
    // The table holds both answers of each check.
    EXPECT_GE(issued, 10);
    EXPECT_GE(verified, 10);
    EXPECT_LT(issued, static_cast<int>(certificates.size() * certificates.size()) / 2);
}

// A signature changed by one bit, signed bytes changed by one bit, and bytes that hold no signed
// part are not verified; nor is anything without a key.
TEST(IssuerChecks, ChangedOrMissingSignedBytesAreNotVerified)
{
    const std::string der = readFixture("leaf.der");
    const Read issuer = readBoth(readFixture("inter.der"));
    const EvpPkeyPtr key = walkKey(issuer);
    const auto verifies = [&](const std::string& bytes, EVP_PKEY* with) {
        const Read subject = readBoth(bytes);
        if (!subject.keyless) {
            return false;
        }
        return IssuerChecks::signatureVerifies(subject.keyless.get(),
                                               reinterpret_cast<const unsigned char*>(subject.der.data()),
                                               subject.der.size(), with);
    };
    ASSERT_TRUE(verifies(der, key.get()));
    EXPECT_FALSE(verifies(der, nullptr));

    std::string signature = der;
    signature[signature.size() - 1] ^= 0x01;
    EXPECT_FALSE(verifies(signature, key.get()));

    // A byte of the subject's name, inside the signed part.
    const Read original = readBoth(der);
    const std::string name = "Alice Store";
    const size_t at = der.find(name);
    ASSERT_NE(at, std::string::npos);
    std::string changed = der;
    changed[at] = 'B';
    EXPECT_FALSE(verifies(changed, key.get()));

    const Read subject = readBoth(der);
    const std::string notCertificate = "\x04\x03\x01\x02\x03";
    EXPECT_FALSE(IssuerChecks::signatureVerifies(subject.keyless.get(),
                                                 reinterpret_cast<const unsigned char*>(notCertificate.data()),
                                                 notCertificate.size(), key.get()));
    EXPECT_FALSE(IssuerChecks::signatureVerifies(subject.keyless.get(), nullptr, 0, key.get()));
    EXPECT_FALSE(IssuerChecks::issued(issuer.keyless.get(), nullptr, subject.keyless.get()));
}

} // namespace
