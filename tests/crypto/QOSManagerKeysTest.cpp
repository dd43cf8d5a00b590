/*
 * Tests key pairs, signatures, signed terms and an enrolment through the wincrypt_compat store and
 * key containers, checking the results with the openssl command line. Each test opens with a
 * StoreRoot, whose scratch files the helpers here use. generatekeyPair creates the key of a named
 * container or finds it again, and signData signs with that container's key, choosing the digest
 * by provider type. signTerm finds a certificate's key by its SHA-1 and rewrites the binding. The
 * last test issues a certificate for a generated key and reads it back through the store
 * enumeration.
 */
#include "StoreServicesSupport.h"

#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/cms/PKCS10Request.h"
#include "foundation/AppResult.h"
#include "platform/certstore/KeyContainer.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

using namespace storetest;
using namespace storeservices;
namespace wc = wincrypt_compat;

namespace {

std::string containerKeyFile(const std::string& container)
{
    // The container name is widened for the key container API; the key of an RSA AES container
    // lives in sig.pem inside its folder.
    const std::u16string name = wide(container);
    return wc::keyContainerFolder(name.c_str(), nullptr, wc::PROV_RSA_AES) + "/sig.pem";
}

bool opensslVerifies(const StoreRoot& root, const std::string& digest, const std::string& publicPem,
                     const QByteArray& data, const QByteArray& signature)
{
    // openssl dgst reads both the data and the signature from files; exit code 0 means the
    // signature verified.
    writeFile(root.scratch("data.bin"), data.toStdString());
    writeFile(root.scratch("signature.bin"), signature.toStdString());
    return runOpenssl({"dgst", "-" + digest, "-verify", publicPem, "-signature",
                       root.scratch("signature.bin"), root.scratch("data.bin")}) == 0;
}

// `openssl req -verify` exits with 0 also when the signature is wrong: its verdict is read.
bool requestVerifies(const StoreRoot& root, const std::string& request, const std::string& inform)
{
    const std::string file = root.scratch("request." + inform);
    writeFile(file, request);
    std::string output;
    runOpenssl({"req", "-inform", inform, "-in", file, "-verify", "-noout"}, &output, true);
    // Both are needed: "verify OK" must appear and no "failure" may.
    return output.find("verify OK") != std::string::npos && output.find("failure") == std::string::npos;
}

std::string publicPemOf(const StoreRoot& root, const QList<QByteArray>& parts)
{
    // parts holds the modulus at 0 and the public exponent at 1.
    return writePublicKeyPem(root, "generated", parts.at(0).toStdString(), parts.at(1).toStdString());
}

// One functor overloaded for each OpenSSL type, so every unique_ptr in this file shares a single
// deleter type.
struct OsslFree
{
    void operator()(X509_REQ* p) const { X509_REQ_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(X509_ALGOR* p) const { X509_ALGOR_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

// A certification request over the generated key, its information signed with signData: the
// request builder of the enrolment does the same. The openssl command line checks the signature.
std::string signedRequest(const QList<QByteArray>& parts, const QString& container, std::uint32_t& result)
{
    // The modulus and exponent are unsigned big-endian bytes, as generatekeyPair returns them.
    std::unique_ptr<BIGNUM, OsslFree> n(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(parts[0].constData()), parts[0].size(), nullptr));
    std::unique_ptr<BIGNUM, OsslFree> e(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(parts[1].constData()), parts[1].size(), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, OsslFree> build(OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    std::unique_ptr<OSSL_PARAM, OsslFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    std::unique_ptr<EVP_PKEY_CTX, OsslFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_fromdata_init(context.get());
    // A public-only RSA key; the private half stays in the container and is used only through
    // signData.
    EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get());
    std::unique_ptr<EVP_PKEY, OsslFree> key(raw);

    std::unique_ptr<X509_REQ, OsslFree> request(X509_REQ_new());
    X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Order 7"), -1, -1, 0);
    X509_REQ_set_pubkey(request.get(), key.get());
    std::unique_ptr<X509_ALGOR, OsslFree> algorithm(X509_ALGOR_new());
    // The algorithm names sha256WithRSA, the digest that signData uses under PROV_RSA_AES.
    X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL, nullptr);
    // set1 copies the algorithm, so `algorithm` still frees its own.
    X509_REQ_set1_signature_algo(request.get(), algorithm.get());

    unsigned char* tbs = nullptr;
    // The "re" form encodes the request information afresh, so the signed bytes are those that
    // will be written out after the edits above.
    const int tbsLength = i2d_re_X509_REQ_tbs(request.get(), &tbs);
    const QByteArray info(reinterpret_cast<const char*>(tbs), tbsLength);
    OPENSSL_free(tbs);
    QByteArray signature;
    result = signData(info, signature, container, QString(), wc::PROV_RSA_AES, wc::AT_SIGNATURE);
    ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
    // The bit string receives a copy of the signature bytes.
    ASN1_BIT_STRING_set(bits, reinterpret_cast<unsigned char*>(signature.data()), signature.size());
    // Zero unused bits with BITS_LEFT set keep the signature's full length; without the flag
    // OpenSSL would count trailing zero bits as unused when encoding.
    bits->flags = (bits->flags & ~0x07L) | ASN1_STRING_FLAG_BITS_LEFT;
    // The request takes ownership of `bits`.
    X509_REQ_set0_signature(request.get(), bits);

    std::unique_ptr<BIO, OsslFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509_REQ(bio.get(), request.get());
    char* pem = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &pem);
    // The PEM is copied out of the BIO's memory before the BIO is freed.
    return std::string(pem, static_cast<size_t>(length));
}

} // namespace

TEST(QOSManagerKeysTest, GeneratedKeyIsFoundAgainWithTheSameModulus)
{
    StoreRoot root;
    QList<QByteArray> parts;
    // A 1024-bit key gives a 128-byte modulus; the exponent 65537 is 01 00 01.
    ASSERT_EQ(generatekeyPair(parts, 1024, "10-4711-0815"), 0u);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].size(), 128);
    EXPECT_EQ(parts[1], QByteArray::fromHex("010001"));
    const std::string keyFile = containerKeyFile("10-4711-0815");
    EXPECT_EQ(parts[0].toHex().toUpper().toStdString(), opensslModulus("rsa", keyFile));
    // The key file is readable and writable by its owner only.
    EXPECT_EQ(fileMode(keyFile), 0600u);

    // The container now exists, so the call appends the same key again, giving four entries.
    ASSERT_EQ(generatekeyPair(parts, 1024, "10-4711-0815"), 0u);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[2], parts[0]);
    EXPECT_EQ(parts[3], parts[1]);

    // The container's key is the order's key, whatever size is asked for now.
    QList<QByteArray> again;
    ASSERT_EQ(generatekeyPair(again, 2048, "10-4711-0815"), 0u);
    EXPECT_EQ(again, parts.mid(0, 2));
    EXPECT_EQ(again[0].toHex().toUpper().toStdString(), opensslModulus("rsa", keyFile));

    QList<QByteArray> large;
    // A new container gets 2048 bits: 256 bytes with the top bit of the first byte set, so no zero
    // byte is stripped and no sign byte is added.
    ASSERT_EQ(generatekeyPair(large, 2048, "10-4711-0816"), 0u);
    EXPECT_EQ(large[0].size(), 256);
    EXPECT_NE(static_cast<unsigned char>(large[0][0]) & 0x80, 0);
}

TEST(QOSManagerKeysTest, ExponentIsReadAsTheNumberItIs)
{
    StoreRoot root;
    root.putKey("e3", "", wc::PROV_RSA_AES, "e3.key", true);
    QList<QByteArray> parts;
    ASSERT_EQ(generatekeyPair(parts, 1024, "e3"), 0u);
    // The exponent 3 comes out as a single byte, with no padding to three bytes.
    EXPECT_EQ(parts[1], QByteArray::fromHex("03"));
    EXPECT_EQ(parts[0].toHex().toUpper().toStdString(), fixtureLine("e3.modulus"));
}

TEST(QOSManagerKeysTest, SignDataVerifiesWithOpensslForBothProviderTypes)
{
    StoreRoot root;
    QList<QByteArray> parts;
    ASSERT_EQ(generatekeyPair(parts, 1024, "order-9"), 0u);
    const std::string pem = publicPemOf(root, parts);
    const QByteArray data = "certification request information";

    // signData appends to what the buffer holds: the prefix survives and the signature follows it.
    QByteArray signature = "kept:";
    ASSERT_EQ(signData(data, signature, "order-9", QString(), wc::PROV_RSA_AES, wc::AT_SIGNATURE), 0u);
    ASSERT_TRUE(signature.startsWith("kept:"));
    const QByteArray sha256 = signature.mid(5);
    // 128 bytes, the modulus size of a 1024-bit key.
    EXPECT_EQ(sha256.size(), 128);
    EXPECT_TRUE(opensslVerifies(root, "sha256", pem, data, sha256));
    // The signature fails as SHA-1, which shows that PROV_RSA_AES signs over SHA-256.
    EXPECT_FALSE(opensslVerifies(root, "sha1", pem, data, sha256));

    QByteArray sha1;
    ASSERT_EQ(signData(data, sha1, "order-9", QString(), wc::PROV_RSA_FULL, wc::AT_SIGNATURE), 0u);
    // PROV_RSA_FULL signs over SHA-1.
    EXPECT_TRUE(opensslVerifies(root, "sha1", pem, data, sha1));

    QByteArray named;
    ASSERT_EQ(signData(data, named, "order-9", "Microsoft Enhanced RSA and AES Cryptographic Provider",
                       wc::PROV_RSA_AES, wc::AT_SIGNATURE),
              0u);
    EXPECT_TRUE(opensslVerifies(root, "sha256", pem, data, named));

    // A container that does not exist fails with this code and adds nothing to the output.
    const std::pair<QString, std::uint32_t> failures[] = {
        {"no-such-order", 0x80090016u},
    };
    for (const auto& [container, code] : failures) {
        QByteArray none;
        EXPECT_EQ(signData(data, none, container, QString(), wc::PROV_RSA_AES, wc::AT_SIGNATURE), code);
        EXPECT_TRUE(none.isEmpty());
    }
    QByteArray noExchangeKey;
    // Asking this container for its key exchange key fails with this code and leaves the output
    // empty.
    EXPECT_EQ(signData(data, noExchangeKey, "order-9", QString(), wc::PROV_RSA_AES, wc::AT_KEYEXCHANGE),
              0x8009000Du);
    EXPECT_TRUE(noExchangeKey.isEmpty());
}

TEST(QOSManagerKeysTest, RequestSignedWithSignDataPassesOpensslReqVerify)
{
    StoreRoot root;
    QList<QByteArray> parts;
    ASSERT_EQ(generatekeyPair(parts, 1024, "order-7"), 0u);
    // Starts nonzero, so a helper that never sets it fails the assertion.
    std::uint32_t result = 1;
    const std::string request = signedRequest(parts, "order-7", result);
    ASSERT_EQ(result, 0u);
    EXPECT_TRUE(requestVerifies(root, request, "PEM")) << request;
}

TEST(QOSManagerKeysTest, RequestFromTheRequestBuilderSignedWithSignDataPassesOpensslReqVerify)
{
    StoreRoot root;
    QList<QByteArray> parts;
    ASSERT_EQ(generatekeyPair(parts, 1024, "10-4242-1"), 0u);
    certlib::PKCS10Request request;
    request.SetSubject(
        {{"O", "keystead tests", certlib::UTF8String}, {"CN", "Order Holder", certlib::UTF8String}});
    request.SetSubjectAltName({{"emailAddress", "holder@example.org", certlib::IA5String}});
    request.SetPublicKey(parts[0].toStdString(), parts[1].toStdString());
    QByteArray signature;
    ASSERT_EQ(signData(bytes(request.GetCertificationRequestInfo()), signature, "10-4242-1", QString(),
                       wc::PROV_RSA_AES, wc::AT_SIGNATURE),
              0u);
    request.SetSignature(asn1_cv::oid::sha256WithRSAEncryption.ToString(), signature.toStdString());
    std::string der = request.GetCertificationRequest();
    EXPECT_TRUE(requestVerifies(root, der, "DER"));
    // The last byte of the DER lies inside the signature, the request's final field, so flipping
    // one bit must make the check fail.
    der[der.size() - 1] ^= 0x01;
    EXPECT_FALSE(requestVerifies(root, der, "DER"));
}

TEST(QOSManagerKeysTest, SignTermRebindsToTheRsaAesProviderAndSignsWithSha256)
{
    StoreRoot root;
    // The certificate is bound to a PROV_RSA_FULL container named "renewal".
    const std::string base = root.putCertificate(false, "MY", "leaf", "renewal", "", wc::PROV_RSA_FULL, 2);
    root.putKey("renewal", "", wc::PROV_RSA_FULL, "leaf.key", false);
    const std::string term = "I agree to renew my certificate.";

    std::string signature = "old";
    // Unlike signData, signTerm replaces the buffer: "old" is gone and 256 bytes remain, the size
    // of the leaf key's modulus.
    ASSERT_EQ(QOSManager::signTerm(term, signature, derOf("leaf"), sha1Of("leaf")), 0u);
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(opensslVerifies(root, "sha256", fixturePath("leaf.pub.pem"), bytes(term), bytes(signature)));
    // After signing, the binding names the RSA AES provider with type 24 and keeps the same
    // container.
    const std::string binding = readFile(base + ".ini");
    EXPECT_NE(binding.find("ProviderName=Microsoft Enhanced RSA and AES Cryptographic Provider\n"),
              std::string::npos)
        << binding;
    EXPECT_NE(binding.find("ProviderType=24\n"), std::string::npos) << binding;
    EXPECT_NE(binding.find("ContainerName=renewal\n"), std::string::npos) << binding;
}

TEST(QOSManagerKeysTest, SignTermFailuresAndTheLocalMachineStore)
{
    StoreRoot root;
    root.putCertificate(false, "MY", "other", "", "", 24, 2);
    root.putCertificate(true, "MY", "leaf", "machine-key", "", 24, 2);
    root.putKey("machine-key", "", wc::PROV_RSA_AES, "leaf.key", false);

    std::string signature = "unchanged";
    // No store holds the root certificate: the call fails and leaves the signature untouched.
    EXPECT_EQ(QOSManager::signTerm("term", signature, QByteArray(), sha1Of("root")), NotInWindowsStore);
    EXPECT_EQ(signature, "unchanged");

    // A binding without a container name. The local machine's store is tried next, and its answer
    // stands: here it does not hold the certificate.
    const std::string noContainer = "[KeyProvInfo]\nContainerName=\nProviderType=24\nKeySpec=2\n";
    // A binding is an .ini file named by the certificate's SHA-1 in the store folder.
    writeFile(root.storeFolder(false, "MY") + "/" + fixtureLine("other.sha1") + ".ini", noContainer);
    EXPECT_EQ(QOSManager::signTerm("term", signature, QByteArray(), sha1Of("other")), NotInWindowsStore);
    root.putCertificate(true, "MY", "other");
    writeFile(root.storeFolder(true, "MY") + "/" + fixtureLine("other.sha1") + ".ini", noContainer);
    // Once the machine store holds the certificate, its empty container name decides the answer.
    EXPECT_EQ(QOSManager::signTerm("term", signature, QByteArray(), sha1Of("other")), NoKeyContainer);
    EXPECT_EQ(signature, "unchanged");

    // The leaf sits only in the machine store, bound to a key there, and signing succeeds.
    ASSERT_EQ(QOSManager::signTerm("term", signature, QByteArray(), sha1Of("leaf")), 0u);
    EXPECT_TRUE(opensslVerifies(root, "sha256", fixturePath("leaf.pub.pem"), "term", bytes(signature)));
}

TEST(QOSManagerKeysTest, EnrolledSoftwareKeyRoundTrip)
{
    StoreRoot root;
    QList<QByteArray> parts;
    ASSERT_EQ(generatekeyPair(parts, 1024, "10-2020-77"), 0u);
    // The CA issues a certificate for the generated key.
    const std::string request = root.scratch("order.csr");
    const std::string certificate = root.scratch("order.der");
    // The request is made straight from the container's key file, and the intermediate CA issues
    // it as DER with serial 77.
    ASSERT_EQ(runOpenssl({"req", "-new", "-key", containerKeyFile("10-2020-77"), "-subj", "/CN=Enrolled Dora",
                          "-out", request}),
              0);
    ASSERT_EQ(runOpenssl({"x509", "-req", "-in", request, "-CA", fixturePath("inter.pem"), "-CAkey",
                          fixturePath("inter.key"), "-set_serial", "77", "-days", "30", "-outform", "DER",
                          "-out", certificate}),
              0);
    const QByteArray der = bytes(readFile(certificate));
    ASSERT_FALSE(der.isEmpty());
    // The certificate goes into the user's MY store, bound to the container of its key.
    ASSERT_EQ(setCertificateInMyStore(der, "10-2020-77"), 0u);
    EXPECT_EQ(setCaCertificateInRootStore(derOf("inter"), false), 0u);
    EXPECT_EQ(setCaCertificateInRootStore(derOf("root"), true), 0u);

    RecordList records;
    ASSERT_EQ(QOSManager::enumerateSystemCertificates(records.list, nullptr), 0u);
    ASSERT_EQ(records.list.size(), 1);
    // The record knows it has a private key through the container binding, and its label is the
    // subject's common name.
    EXPECT_TRUE(records.list[0]->hasCapiPrivateKey);
    EXPECT_EQ(records.list[0]->label, "Enrolled Dora");

    RecordList chain;
    ASSERT_EQ(QOSManager::enumerateSystemCACertificates(records.list[0]->digest, chain.list, nullptr), 0u);
    // The chain holds the intermediate and then the root, found in the trusted root store.
    ASSERT_EQ(chain.list.size(), 2);
    EXPECT_EQ(chain.list[1]->systemStore, QByteArray("Trusted Root CA's"));

    QDigitalID id;
    ASSERT_EQ(QOSManager::findSystemDigitalID(records.list[0]->digest, &id), 0u);
    // The digital ID carries exactly the DER the CA issued.
    EXPECT_EQ(id.certificate().data(), der);
}
