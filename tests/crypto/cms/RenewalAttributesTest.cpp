/*
 * Tests that renewal::buildP7 produces the CAdES signed attributes (a signing certificate
 * reference and a signature policy identifier) byte for byte as rebuilt here from openssl's view
 * of the certificate and the configured policy, and that it yields none for unusable certificates
 * or policy values. Each test gets a fresh installation whose [Renewal] section holds the SHA-256
 * digest of a small policy document and its URL, plus a debug log in a temporary folder that
 * assertions read back. The last test signs the term on a SoftHSM2 token with those attributes and
 * lets openssl cms -verify judge the result and altered copies of it.
 */
#include "crypto/cms/RenewalAttributes.h"
#include "crypto/asn1/Der.h"
#include "crypto/cms/P7Data.h"
#include "crypto/cms/P7SignedData.h"
#include "crypto/cms/P7SignerInfo.h"
#include "crypto/cms/SignaturePolicy.h"
#include "foundation/Configuration.h"
#include "foundation/Logger.h"

#include "tests/crypto/asn1/DerPieces.h"
#include "tests/crypto/asn1/OpenSslCli.h"
#include "tests/crypto/cms/CmsTestSupport.h"
#include "tests/crypto/cms/TokenSigner.h"
#include "tests/foundation/InstallationFixture.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/TempDir.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace cmstest;

namespace {

// The configuration every test starts from; Configure appends a [Renewal] section after it, so the
// policy keys always come last.
const QByteArray MinimalConfiguration = "[Product]\n"
                                        "LogFile=keystead.log\n"
                                        "LogMode=extensive\n"
                                        "LogType=file\n"
                                        "Language=en\n"
                                        "ThemeType=internal\n"
                                        "[Menus]\n"
                                        "TokenMenu=on\n"
                                        "[Actions]\n"
                                        "AboutVendorAction=off\n";

// Only its SHA-256 digest goes into the configuration, while PolicyUrl is written as is and must
// come back unchanged from SignaturePolicy::read and inside the attributes.
const std::string PolicyDocument = "the signature policy document";
const std::string PolicyUrl = "https://policy.example.org/docs/PA_AD_RB_v2_1.der";
// The text the token test signs; verification with -binary must hand back exactly these bytes,
// trailing newline included.
const std::string Term = "I accept the renewal terms.\n";

// Hexadecimal digits without blanks, as the configuration holds a digest.
std::string CompactHex(const std::string& bytes)
{
    std::string digits;
    for (char c : Hex(bytes))
        if (c != ' ')
            digits += c;
    return digits;
}

std::string Der(const asn1_cv::primitive& value)
{
    // Serialises an asn1_cv value, so tests compare whole encodings as byte strings.
    return asn1_cv::EncodeDer(value, 0).toString();
}

std::string Seq(const std::string& contents)
{
    // A DER SEQUENCE (tag 0x30) around contents that are already encoded.
    return DerPieces::Tlv(0x30, contents);
}

// An OBJECT IDENTIFIER TLV as the openssl command line encodes it.
std::string Oid(const std::string& dotted)
{
    return OpenSslCli::GenStr("OID:" + dotted);
}

class RenewalAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_policyDigest keeps the 32 raw bytes, and the configuration gets them as 64 hex digits,
        // the count the "63 digits" and "65 digits" rows depart from.
        const CliResult digest = RunOpenssl({"dgst", "-sha256", "-binary", WritePolicyDocument()});
        ASSERT_EQ(digest.status, 0);
        m_policyDigest = digest.output;
        ASSERT_TRUE(Configure(CompactHex(m_policyDigest), PolicyUrl));
        // Debug level into a file, so a refusal by buildP7 leaves its reason where LogText can
        // show and search it.
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogDebug, m_log), 0u);
    }

    void TearDown() override
    {
        // Logging is switched off and the configuration freed so the next test's SetUp shares
        // nothing with this one.
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
    }

    std::string WritePolicyDocument() const
    {
        const std::string path = Pki().folder + "/policy.der";
        WriteFile(path, PolicyDocument);
        return path;
    }

    // A fresh installation whose configuration holds these policy values (a null text: left out).
    bool Configure(const std::string& digest, const std::string& url)
    {
        // The old configuration is freed before the installation it came from goes away;
        // reassigning m_installation destroys the previous fixture.
        freeConfiguration();
        m_installation = std::make_unique<InstallationFixture>();
        QByteArray configuration = MinimalConfiguration + "[Renewal]\n";
        if (!digest.empty())
            configuration += "PolicyDigest=" + QByteArray::fromStdString(digest) + "\n";
        if (!url.empty())
            configuration += "PolicyURL=\"" + QByteArray::fromStdString(url) + "\"\n";
        m_installation->write("configuration.ini", configuration);
        m_installation->addComponents();
        m_installation->activate();
        QString text;
        // Only success is reported; the text loadConfiguration fills is dropped.
        return loadConfiguration(text) == 0;
    }

    QString LogText() const
    {
        QFile file(m_log);
        // An unreadable log gives an empty text, so contains() checks fail instead of the test
        // stopping.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The two attributes, built by hand from what openssl says about the certificate.
    std::string ExpectedAttributes(const std::string& certificateDer) const
    {
        WriteFile(Pki().folder + "/expected.der", certificateDer);
        const std::string certHash =
            RunOpenssl({"dgst", "-sha1", "-binary", Pki().folder + "/expected.der"}).output;
        // Certificate, then its first element (the TBSCertificate), then that one's elements: with
        // the explicit [0] version present, index 1 is the serial INTEGER TLV and index 3 the
        // issuer Name TLV; a certificate without the version field would shift both.
        const std::vector<std::string> tbs = DerPieces::Elements(
            DerPieces::Contents(DerPieces::Elements(DerPieces::Contents(certificateDer))[0]));
        const std::string serial = tbs[1];
        const std::string issuer = tbs[3];

        // An AlgorithmIdentifier with the OID alone and no parameters field, naming the hash
        // algorithm of certHash.
        const std::string sha1 = Seq(Oid("1.3.14.3.2.26"));
        // ESSCertIDv2: hash algorithm, the certificate hash as an OCTET STRING, then IssuerSerial,
        // whose GeneralNames holds the issuer Name inside a [4] directoryName (tag 0xA4), followed
        // by the serial TLV copied as is, leading 00 included.
        const std::string essCertId =
            Seq(sha1 + DerPieces::Tlv(0x04, certHash) + Seq(Seq(DerPieces::Tlv(0xA4, issuer)) + serial));
        // SigningCertificateV2: a SEQUENCE holding one ESSCertIDv2, then a policies SEQUENCE with
        // one PolicyInformation that has an identifier and no qualifiers.
        const std::string signingCertificateV2 =
            Seq(Seq(essCertId) + Seq(Seq(Oid("1.2.840.113549.1.9.16.2.47"))));
        // SignaturePolicyId: the policy OID, the policy hash as an algorithm identifier plus the
        // raw SHA-256 digest in an OCTET STRING, and one qualifier whose value is PolicyUrl as an
        // IA5String (tag 0x16).
        const std::string policyId =
            Seq(Oid("2.16.76.1.7.1.1.2.1") +
                Seq(Seq(Oid("2.16.840.1.101.3.4.2.1")) + DerPieces::Tlv(0x04, m_policyDigest)) +
                Seq(Seq(Oid("1.2.840.113549.1.9.16.5.1") + DerPieces::Tlv(0x16, PolicyUrl))));
        // Each Attribute is a SEQUENCE of its type OID and a SET (0x31) of one value; the signing
        // certificate attribute comes first, and buildP7's output must match in that order.
        return DerPieces::Tlv(
            0x31, Seq(Oid("1.2.840.113549.1.9.16.2.47") + DerPieces::Tlv(0x31, signingCertificateV2)) +
                      Seq(Oid("1.2.840.113549.1.9.16.2.15") + DerPieces::Tlv(0x31, policyId)));
    }

    std::unique_ptr<InstallationFixture> m_installation;
    KeysteadTest::TempDir m_logDir;
    // Initialised from m_logDir, which is declared just before it and so already constructed;
    // swapping the two declarations would read a TempDir not yet built.
    const QString m_log = m_logDir.filePath("keystead.log");
    std::string m_policyDigest;
};

QByteArray AsQt(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

// The signer certificate re-signed with a throw-away EC key until its SHA-1 digest begins with a
// 00 octet: a digest that a C-string copy would cut short.
std::string CertificateWithZeroLeadingDigest()
{
    // The unique_ptr deleters free everything on each return; a failed read or key generation
    // skips the loop and yields the empty string the caller asserts against.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(Pki().signerPem.c_str(), "rb"), &std::fclose);
    std::unique_ptr<X509, void (*)(X509*)> certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr),
                                                       &X509_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    for (int attempt = 0; attempt < 20000 && certificate && key; ++attempt) {
        // An ECDSA signature differs on each signing, so every pass gives new DER and a new SHA-1
        // digest while subject, issuer, serial and public key stay the signer's; at a 1 in 256
        // chance per pass, 20000 passes almost never all miss.
        if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
            break;
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate.get(), &der);
        std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
        unsigned char digest[20];
        SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        if (digest[0] == 0)
            return bytes;
    }
    return std::string();
}

} // namespace

// Each attribute matches what is built by hand from openssl's own digest of the certificate, its
// issuer Name and its serial INTEGER (which carries a leading 00), for DER and PEM input alike.
TEST_F(RenewalAttributesTest, AttributesMatchTheCertificateAndThePolicy)
{
    // The log is printed on failure so a refusal shows its reason, and FirstDifference locates
    // where the encodings part.
    const std::string expected = ExpectedAttributes(Pki().signerDer);
    const asn1_cv::pkcs6::Attributes fromDer = renewal::buildP7(AsQt(Pki().signerDer));
    ASSERT_EQ(fromDer.GetNumComponents(), 2u) << LogText().toStdString();
    EXPECT_EQ(Der(fromDer), expected) << FirstDifference(expected, Der(fromDer));

    // PEM input must give the same bytes as DER input.
    const asn1_cv::pkcs6::Attributes fromPem = renewal::buildP7(AsQt(ReadFile(Pki().signerPem)));
    EXPECT_EQ(Der(fromPem), expected);

    const std::string zeroDigest = CertificateWithZeroLeadingDigest();
    ASSERT_FALSE(zeroDigest.empty());
    // The certificate hash must be copied by length: a copy stopping at the first 00 octet would
    // leave this certHash empty.
    const asn1_cv::pkcs6::Attributes zero = renewal::buildP7(AsQt(zeroDigest));
    EXPECT_EQ(Der(zero), ExpectedAttributes(zeroDigest));
}

// Unreadable input and input the ASN.1 library would write back differently give no attributes at
// all and say why in the log.
TEST_F(RenewalAttributesTest, UnusableCertificatesGiveNoAttributes)
{
    EXPECT_EQ(renewal::buildP7("no certificate").GetNumComponents(), 0u);
    EXPECT_TRUE(LogText().contains("\"Error opening certificate (0x80001003)\"")) << LogText().toStdString();

    // The [0] version header in the long length form: OpenSSL reads it, the strict reader refuses it.
    std::string longForm = Pki().signerDer;
    // Expects signerDer to begin 30 82 LL LL 30 82 LL LL A0 03; the two bytes A0 03 at offset 8
    // become A0 81 03, one byte longer.
    longForm.replace(8, 2, "\xA0\x81\x03", 3);
    // The inserted byte grows the outer Certificate length (offset 2) and the TBSCertificate
    // length (offset 6) by one, e.g. 04 A7 becomes 04 A8; both bytes are recomputed so a carry
    // such as 04 FF to 05 00 comes out right.
    for (std::size_t at : {std::size_t{2}, std::size_t{6}}) {
        const unsigned length =
            (static_cast<unsigned char>(longForm[at]) << 8 | static_cast<unsigned char>(longForm[at + 1])) +
            1;
        longForm[at] = static_cast<char>(length >> 8);
        longForm[at + 1] = static_cast<char>(length & 0xFF);
    }
    EXPECT_EQ(renewal::buildP7(AsQt(longForm)).GetNumComponents(), 0u);
    EXPECT_TRUE(LogText().contains(
        "Runtime Error: X509Certificate::X509Certificate() : Error re-encoding certificate"))
        << LogText().toStdString();
    // The refusal is also logged at the fatal level.
    EXPECT_TRUE(LogText().contains("[FATAL]"));
}

// Missing or malformed policy values stop the signature with a message that names the key.
TEST_F(RenewalAttributesTest, PolicyValuesAreCheckedWhenRead)
{
    // Each rejected row changes one value from the accepted pair, so the key named in the problem
    // is the only cause.
    const std::string compactDigest = CompactHex(m_policyDigest);
    struct Row
    {
        const char* name;
        std::string digest;
        std::string url;
        const char* key; // null: accepted
    };
    const Row rows[] = {
        {"both set", compactDigest, PolicyUrl, nullptr},
        {"lower-case digits", QByteArray::fromStdString(compactDigest).toLower().toStdString(), PolicyUrl,
         nullptr},
        {"digest missing", "", PolicyUrl, SignaturePolicy::DigestKey},
        {"63 digits", compactDigest.substr(1), PolicyUrl, SignaturePolicy::DigestKey},
        {"65 digits", compactDigest + "0", PolicyUrl, SignaturePolicy::DigestKey},
        {"a letter that is no digit", "g" + compactDigest.substr(1), PolicyUrl, SignaturePolicy::DigestKey},
        {"URL missing", compactDigest, "", SignaturePolicy::UrlKey},
        {"URL with a blank", compactDigest, "https://policy.example.org/a b.der", SignaturePolicy::UrlKey},
        {"URL outside ASCII", compactDigest, "https://política.example.org/PA_AD_RB_v2_1.der",
         SignaturePolicy::UrlKey},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a new installation, so nothing read for an earlier row carries
        // over.
        ASSERT_TRUE(Configure(row.digest, row.url));
        SignaturePolicy policy;
        // read returns an empty text on success, otherwise a message naming the key in double
        // quotes; buildP7 is called separately and must refuse on the same rows.
        const QString problem = SignaturePolicy::read(policy);
        const asn1_cv::pkcs6::Attributes attributes = renewal::buildP7(AsQt(Pki().signerDer));
        if (row.key == nullptr) {
            EXPECT_EQ(problem, QString());
            // Lower-case digits decode to the same 32 bytes, so both accepted rows compare against
            // m_policyDigest.
            EXPECT_EQ(policy.digest.toStdString(), m_policyDigest);
            EXPECT_EQ(policy.url.toStdString(), PolicyUrl);
            EXPECT_EQ(attributes.GetNumComponents(), 2u);
            continue;
        }
        EXPECT_TRUE(problem.contains(QStringLiteral("\"%1\"").arg(QLatin1String(row.key))))
            << problem.toStdString();
        // A refused read leaves no partial digest behind.
        EXPECT_TRUE(policy.digest.isEmpty());
        EXPECT_EQ(attributes.GetNumComponents(), 0u);
        EXPECT_TRUE(LogText().contains(QLatin1String(row.key)));
    }
}

namespace {

// What SignOnToken returns: the DER ContentInfo and the DER of the attributes actually signed;
// both empty when any step fails.
struct RenewalSignature
{
    std::string contentInfo;
    std::string attributesDer;
};

// The renewal flow's signature: the term under SHA-256 on the token, with the CAdES attributes of
// the certificate, which change() may alter before the token signs.
RenewalSignature SignOnToken(const TokenSigner& token, const std::string& certificateDer,
                             const std::function<void(asn1_cv::pkcs6::Attributes&)>& change = {})
{
    // signedData keeps a pointer to data, which is declared first and so outlives it.
    P7::P7Data data(Term, false);
    P7::P7SignedData signedData(&data);
    asn1_cv::pkcs6::Attributes attributes = renewal::buildP7(QByteArray::fromStdString(certificateDer));
    // No attributes means buildP7 refused; the caller gets an empty result and can read the log.
    if (attributes.GetNumComponents() == 0)
        return {};
    // change runs before P7SignerInfo is built, so the altered attributes are the ones the signed
    // digest covers.
    if (change)
        change(attributes);
    P7SignerInfo signer(SHA256_RSA, signedData, attributes);
    // The token itself hashes GetDataToSign's bytes with SHA-256, matching the SHA256_RSA
    // algorithm declared for the signer.
    const std::string signature = token.sign(CKM_SHA256_RSA_PKCS, signedData.GetDataToSign(signer));
    if (signature.empty())
        return {};
    // The certificate goes into the SignedData too, so openssl finds the signer with only the CA
    // file given.
    signer.SetSignature(certificateDer, signature);
    signedData.AddSignerInfo(signer);
    signedData.AddCertificate(certificateDer);
    return {signedData.GetContentInfo(), Der(attributes)};
}

// Flips the last octet of the first occurrence of needle inside the value of attribute 0.
void FlipInSigningCertificate(asn1_cv::pkcs6::Attributes& attributes, const std::string& needle)
{
    // Attribute 0 is the signing certificate attribute, in the order buildP7 gives them; its first
    // value is decoded, changed and stored back whole.
    asn1_cv::RFC2459::AttributeValue& value = attributes.GetComponent(0).values.GetComponent(0);
    std::string der = value.value->toString();
    const std::size_t at = der.find(needle);
    // An ASSERT in a void helper only returns from the helper; the failure is still recorded for
    // the test.
    ASSERT_NE(at, std::string::npos);
    // XOR 0x01 flips the lowest bit of the needle's last byte, so the hash or the serial changes
    // while every tag and length stays valid.
    der[at + needle.size() - 1] ^= 0x01;
    value.value = asn1_cv::byte_buffer(der);
}

} // namespace

// End to end on a SoftHSM2 token: OpenSSL's CAdES check accepts the signature; a changed
// certificate hash or serial number in the signed attributes (signed all the same) fails only the
// CAdES check, a changed signature fails both.
TEST_F(RenewalAttributesTest, TokenSignedRenewalPassesOpensslCadesVerification)
{
    // tokens is declared before token, so the SoftHSM2 setup outlives the session TokenSigner
    // keeps.
    SoftHsmFixture tokens;
    ASSERT_TRUE(tokens.ok()) << tokens.error();
    TokenSigner token;
    ASSERT_EQ(token.error(), "");
    const std::string certificatePath = tokens.folder() + "/demo-user.der";
    ASSERT_EQ(
        RunOpenssl({"x509", "-in", tokens.demoUserPem(), "-outform", "DER", "-out", certificatePath}).status,
        0);
    const std::string certificateDer = ReadFile(certificatePath);

    // Each call overwrites renewal.p7 and its .out; -cades adds the check of the signing
    // certificate attribute against the signer's certificate, and -binary keeps the content bytes
    // unconverted for the comparison with Term.
    const auto verify = [&](const std::string& contentInfo, bool cades) {
        const std::string in = tokens.folder() + "/renewal.p7";
        WriteFile(in, contentInfo);
        std::vector<std::string> args = {"cms", "-verify", "-inform",          "DER",  "-binary",  "-in",
                                         in,    "-CAfile", tokens.demoCaPem(), "-out", in + ".out"};
        if (cades)
            args.push_back("-cades");
        return RunOpenssl(args);
    };

    const RenewalSignature good = SignOnToken(token, certificateDer);
    ASSERT_FALSE(good.contentInfo.empty()) << LogText().toStdString();
    const CliResult accepted = verify(good.contentInfo, true);
    EXPECT_EQ(accepted.status, 0) << accepted.output;
    EXPECT_EQ(ReadFile(tokens.folder() + "/renewal.p7.out"), Term);

    // openssl prints the attributes in the order they were signed, with the policy's values.
    WriteFile(tokens.folder() + "/print.p7", good.contentInfo);
    const CliResult printed =
        RunOpenssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", tokens.folder() + "/print.p7"});
    // find gives npos, the largest size_t, for a missing name: the EXPECT_LT chain catches a
    // missing earlier name, and only a missing last one needs the EXPECT_NE.
    const std::size_t contentType = printed.output.find("contentType");
    const std::size_t messageDigest = printed.output.find("messageDigest");
    const std::size_t signingCertificate = printed.output.find("id-smime-aa-signingCertificateV2");
    const std::size_t policy = printed.output.find("id-smime-aa-ets-sigPolicyId");
    EXPECT_LT(contentType, messageDigest) << printed.output;
    EXPECT_LT(messageDigest, signingCertificate) << printed.output;
    EXPECT_LT(signingCertificate, policy) << printed.output;
    EXPECT_NE(policy, std::string::npos) << printed.output;

    // The serial INTEGER TLV of the token certificate, as the attribute embeds it; one of the
    // needles below.
    const std::vector<std::string> tbs =
        DerPieces::Elements(DerPieces::Contents(DerPieces::Elements(DerPieces::Contents(certificateDer))[0]));
    WriteFile(tokens.folder() + "/hash.der", certificateDer);
    const std::string certHash =
        RunOpenssl({"dgst", "-sha1", "-binary", tokens.folder() + "/hash.der"}).output;

    struct Changed
    {
        const char* name;
        std::string needle;
    };
    // Each altered copy is signed over its altered attributes, so the RSA signature still verifies
    // and only the certificate reference is wrong.
    for (const Changed& c :
         {Changed{"certificate hash", DerPieces::Tlv(0x04, certHash)}, Changed{"serial", tbs[1]}}) {
        SCOPED_TRACE(c.name);
        const RenewalSignature changed =
            SignOnToken(token, certificateDer,
                        [&](asn1_cv::pkcs6::Attributes& a) { FlipInSigningCertificate(a, c.needle); });
        ASSERT_FALSE(changed.contentInfo.empty());
        const CliResult refused = verify(changed.contentInfo, true);
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.output.find("ess cert id not found"), std::string::npos) << refused.output;
        EXPECT_EQ(verify(changed.contentInfo, false).status, 0) << "plain verification ignores the attribute";
    }

    std::string brokenSignature = good.contentInfo;
    // With no unsigned attributes added, the signer's signature value ends the encoding, so its
    // last octet changes and both verifications must fail.
    brokenSignature[brokenSignature.size() - 1] ^= 0x01;
    EXPECT_NE(verify(brokenSignature, true).status, 0);
    EXPECT_NE(verify(brokenSignature, false).status, 0);
}
