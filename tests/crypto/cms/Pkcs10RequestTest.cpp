/*
 * Tests PKCS10Request against independent references. It builds requests from the same RSA key
 * that `openssl req` uses and compares the octets, has openssl verify requests signed on a
 * SoftHSM2 token, and compares fragments extracted from the request info with expected hex. It
 * also checks that a second alternative-name call replaces the first, that string-type names are
 * parsed, and the exact text of every exception. The calls follow one order: names, then the
 * public key, then GetCertificationRequestInfo, then a signature over those octets, then
 * SetSignature, then GetCertificationRequest. The ErrorTexts rows show that skipping the key or
 * the signature throws.
 */
#include "crypto/cms/PKCS10Request.h"
#include "crypto/asn1/OidConstants.h"

#include "tests/crypto/cms/CmsTestSupport.h"
#include "tests/crypto/cms/TokenSigner.h"
#include "tests/support/SoftHsmFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using certlib::NameEntry;
using certlib::PKCS10Request;
using namespace cmstest;

namespace {

// Short aliases keep the rows of name entries readable. Each alias holds the same value as the
// certlib constant.
constexpr auto IA5 = certlib::IA5String;
constexpr auto Printable = certlib::PrintableString;
constexpr auto UTF8 = certlib::UTF8String;
constexpr auto Octets = certlib::OctetString;

// One request as both sides describe it: our entries, and what `openssl req` is given for the same
// request (the -subj text and the lines of the alternative-name section of its configuration).
struct OracleRow
{
    const char* name;
    // Entries are encoded in vector order, so this order must match the order of the -subj text.
    std::vector<NameEntry> subject;
    std::vector<NameEntry> altNames; // none: no SetSubjectAltName call, attributes A0 00
    std::string opensslSubject;
    std::string opensslAltNames; // "[alt]" lines
    std::string opensslSections; // further sections the alternative names refer to
    bool sha1;                   // the token's algorithm instead of the key store's
};

// Writes a configuration with the req_extensions section only when the row has alternative names.
// The row's extra sections go after [dn]. -utf8 reads the -subj text as UTF-8, and the fixed file
// names are overwritten by each row.
std::string OpensslRequest(const OracleRow& row, const std::string& folder)
{
    std::string config = "[req]\ndistinguished_name = dn\nstring_mask = utf8only\n";
    if (!row.opensslAltNames.empty())
        config += "req_extensions = ext\n[ext]\nsubjectAltName = @alt\n[alt]\n" + row.opensslAltNames;
    config += "[dn]\n" + row.opensslSections;
    WriteFile(folder + "/req.cnf", config);
    const std::string out = folder + "/openssl-request.der";
    const CliResult result =
        RunOpenssl({"req", "-new", "-config", folder + "/req.cnf", "-key", Pki().signerKey, "-utf8", "-subj",
                    row.opensslSubject, row.sha1 ? "-sha1" : "-sha256", "-outform", "DER", "-out", out});
    // A failure carries openssl's merged stdout and stderr in the exception text.
    if (result.status != 0)
        throw std::runtime_error("openssl req failed: " + result.output);
    return ReadFile(out);
}

std::string OurRequest(const OracleRow& row)
{
    std::string modulus;
    std::string exponent;
    // Uses the same signer key file as the openssl side, so the two requests hold the same public
    // key.
    RsaComponents(Pki().signerKey, modulus, exponent);

    PKCS10Request request;
    request.SetSubject(row.subject);
    // An empty list skips the call, because SetSubjectAltName({}) throws, as a row in ErrorTexts
    // shows.
    if (!row.altNames.empty())
        request.SetSubjectAltName(row.altNames);
    request.SetPublicKey(modulus, exponent);
    const std::string info = request.GetCertificationRequestInfo();
    const auto& algorithm =
        row.sha1 ? asn1_cv::oid::sha1WithRSAEncryption : asn1_cv::oid::sha256WithRSAEncryption;
    // The algorithm OID and the digest come from the same flag, because the signature must match
    // the algorithm written into the request.
    request.SetSignature(algorithm.ToString(),
                         SignWithKey(Pki().signerKey, row.sha1 ? EVP_sha1() : EVP_sha256(), info));
    return request.GetCertificationRequest();
}

} // namespace

// RSA PKCS#1 v1.5 signatures are deterministic, so a request built from the same names and key
// must equal the one `openssl req` makes, octet for octet. openssl picks PrintableString for C and
// serialNumber and IA5String for emailAddress and DC; the rows use the same string types.
TEST(Pkcs10RequestTest, EqualsWhatOpensslReqMakesWithTheSameKey)
{
    // A 300-octet value needs two length octets (82 01 2C), and a 150-octet value needs one (81
    // 96). This exercises both long forms.
    const std::string longName(300, 'n');
    const std::string longDns(150, 'd');
    const std::vector<OracleRow> rows = {
        {"one name and one DNS name",
         {{"CN", "A", UTF8}},
         {{"dNSName", "a.b", IA5}},
         "/CN=A",
         "DNS.1 = a.b\n",
         "",
         false},
        {"country, e-mail, user principal name and an octet-string otherName",
         {{"CN", "A", UTF8}, {"C", "XX", Printable}, {"emailAddress", "a@b.c", IA5}},
         {{"userPrincipalName", "abc", UTF8}, {"oid:1.2.3", "ab", Octets}},
         "/CN=A/C=XX/emailAddress=a@b.c",
         "otherName.1 = 1.3.6.1.4.1.311.20.2.3;UTF8:abc\notherName.2 = 1.2.3;OCTETSTRING:ab\n",
         "",
         false},
        {"every attribute name, long forms, UTF-8 text; every alternative-name form",
         {{"commonName", "Zoë Ünal", UTF8},
          {"L", "Lisboa", UTF8},
          {"stateOrProvince", "Região", UTF8},
          {"O", "keystead tests", UTF8},
          {"organizationalUnit", "Enrolment", UTF8},
          {"country", "PT", Printable},
          {"DC", "example", IA5},
          {"domainComponent", "org", IA5},
          {"UID", "zunal", UTF8},
          {"userid", "zu2", UTF8},
          {"givenName", "Zoë", UTF8},
          {"surname", "Ünal", UTF8},
          {"pseudonym", "zed", UTF8},
          {"serialNumber", "PNOPT-123456", Printable},
          {"title", "Engineer", UTF8},
          {"initials", "ZU", UTF8},
          {"generationQualifier", "Jr", UTF8},
          {"name", "Zoë Ü.", UTF8},
          {"locality", "Porto", UTF8},
          {"ST", "Norte", UTF8},
          {"organization", "second org", UTF8},
          {"OU", "Unit", UTF8},
          {"emailAddress", "zoe@example.org", IA5}},
         {{"emailAddress", "zoe@example.org", IA5},
          {"dNSName", "host.example.org", IA5},
          {"otherNameIA5String", "ia5 text", IA5},
          {"userPrincipalName", "zoë@example.org", UTF8},
          {"permanentIdentifier", "", UTF8},
          {"permanentIdentifier:1.2.3", "X", UTF8},
          {"permanentIdentifier", "only a value", UTF8},
          {"oid:1.3.6.1.4.1.99999.1", "printable", Printable},
          {"oid:1.3.6.1.4.1.99999.2", "ia5", IA5},
          {"oid:2.999.7", "utf8 ë", UTF8}},
         "/CN=Zoë Ünal/L=Lisboa/ST=Região/O=keystead tests/OU=Enrolment/C=PT/DC=example/DC=org/UID=zunal/"
         "UID=zu2/GN=Zoë/SN=Ünal/pseudonym=zed/serialNumber=PNOPT-123456/title=Engineer/initials=ZU/"
         "generationQualifier=Jr/name=Zoë Ü./L=Porto/ST=Norte/O=second "
         "org/OU=Unit/emailAddress=zoe@example.org",
         "email.1 = zoe@example.org\n"
         "DNS.1 = host.example.org\n"
         "otherName.1 = 2.5.5.5;IA5STRING:ia5 text\n"
         "otherName.2 = 1.3.6.1.4.1.311.20.2.3;FORMAT:UTF8,UTF8:zoë@example.org\n"
         "otherName.3 = 1.3.6.1.5.5.7.8.3;SEQUENCE:pi_empty\n"
         "otherName.4 = 1.3.6.1.5.5.7.8.3;SEQUENCE:pi_assigner\n"
         "otherName.5 = 1.3.6.1.5.5.7.8.3;SEQUENCE:pi_value\n"
         "otherName.6 = 1.3.6.1.4.1.99999.1;PRINTABLESTRING:printable\n"
         "otherName.7 = 1.3.6.1.4.1.99999.2;IA5STRING:ia5\n"
         "otherName.8 = 2.999.7;FORMAT:UTF8,UTF8:utf8 ë\n",
         "[pi_empty]\n[pi_assigner]\nvalue = UTF8:X\nassigner = OID:1.2.3\n[pi_value]\nvalue = UTF8:only a "
         "value\n",
         true},
        {"the same attribute twice, no alternative names, the token's algorithm",
         {{"CN", "first", UTF8}, {"CN", "second", UTF8}},
         {},
         "/CN=first/CN=second",
         "",
         "",
         true},
        {"lengths in the long form (one and two length octets)",
         {{"name", longName, UTF8}, {"CN", "B", UTF8}},
         {{"dNSName", longDns, IA5}},
         "/name=" + longName + "/CN=B",
         "DNS.1 = " + longDns + "\n",
         "",
         false},
    };

    // SCOPED_TRACE names the failing row, and FirstDifference prints the offset and the octets
    // around the first mismatch.
    for (const OracleRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string expected = OpensslRequest(row, Pki().folder);
        const std::string ours = OurRequest(row);
        EXPECT_EQ(ours, expected) << FirstDifference(expected, ours);
    }
}

// The token path: the request information is signed on a SoftHSM2 token with CKM_SHA1_RSA_PKCS
// from the token's own modulus and exponent, and openssl accepts the self-signature of the result
// and reads the token's public key out of it.
TEST(Pkcs10RequestTest, RequestSignedOnTheTokenPassesOpensslVerification)
{
    SoftHsmFixture tokens;
    // The test stops if the SoftHSM2 fixture or the token signer reports a problem, because every
    // later step needs the token.
    ASSERT_TRUE(tokens.ok()) << tokens.error();
    TokenSigner token;
    ASSERT_EQ(token.error(), "");

    struct Case
    {
        CK_MECHANISM_TYPE mechanism;
        asn1_cv::OidOctets algorithm;
    };
    // Each mechanism is paired with the algorithm OID of the same digest. A mismatch would make
    // openssl's signature check fail.
    for (const Case& c : {Case{CKM_SHA1_RSA_PKCS, asn1_cv::oid::sha1WithRSAEncryption},
                          Case{CKM_SHA256_RSA_PKCS, asn1_cv::oid::sha256WithRSAEncryption}}) {
        SCOPED_TRACE(c.mechanism);
        PKCS10Request request;
        request.SetSubject({{"O", "keystead demo", UTF8}, {"CN", "Demo User", UTF8}});
        request.SetSubjectAltName(
            {{"emailAddress", "demo.user@example.org", IA5}, {"permanentIdentifier:1.2.3.4", "PNO-1", UTF8}});
        // The key comes from the token. It is compared further down with the key in the demo
        // user's certificate.
        request.SetPublicKey(token.modulus(), token.publicExponent());
        const std::string signature = token.sign(c.mechanism, request.GetCertificationRequestInfo());
        // An empty signature stands for a failed signing call. ASSERT stops the case before an
        // unsigned request is written.
        ASSERT_FALSE(signature.empty());
        request.SetSignature(c.algorithm.ToString(), signature);

        const std::string path = tokens.folder() + "/request.der";
        WriteFile(path, request.GetCertificationRequest());
        // -verify checks the request's self-signature. Because stdout and stderr are merged,
        // "verify OK" can be found in output.
        const CliResult verified = RunOpenssl({"req", "-inform", "DER", "-in", path, "-verify", "-noout"});
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_NE(verified.output.find("verify OK"), std::string::npos) << verified.output;

        const CliResult requestKey = RunOpenssl({"req", "-inform", "DER", "-in", path, "-noout", "-pubkey"});
        const CliResult certificateKey =
            RunOpenssl({"x509", "-in", tokens.demoUserPem(), "-noout", "-pubkey"});
        // Both commands print the public key as PEM, so equal text means the request carries the
        // certificate's key.
        EXPECT_EQ(requestKey.output, certificateKey.output);

        // One octet of the signature changed: openssl must refuse it (the 3.0 command line says so
        // but still exits with 0).
        std::string broken = request.GetCertificationRequest();
        // The signature bit string is the last element of the request, so flipping the low bit of
        // the last octet changes only the signature.
        broken[broken.size() - 1] ^= 0x01;
        WriteFile(path, broken);
        const CliResult refused = RunOpenssl({"req", "-inform", "DER", "-in", path, "-verify", "-noout"});
        EXPECT_EQ(refused.output.find("verify OK"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("verify failure"), std::string::npos) << refused.output;
    }
}

namespace {

// Sets only the key, so the request info has no subject entries and no attributes, in the shape
// that PublicKeyDer expects.
std::string RequestInfoWithKey(const std::string& modulus, const std::string& exponent)
{
    PKCS10Request request;
    request.SetPublicKey(modulus, exponent);
    return request.GetCertificationRequestInfo();
}

// The RSAPublicKey inside the subjectPublicKeyInfo of a request info without subject and attributes:
// 30 L 02 01 00 30 00 30 L 30 0D ... 03 L 00 <RSAPublicKey> A0 00.
std::string PublicKeyDer(const std::string& requestInfo)
{
    // The NULL parameters (05 00) of the algorithm identifier are followed by the BIT STRING tag.
    // Adding 2 gives the offset of that 03.
    const std::size_t bitString = requestInfo.find(Bytes("05 00 03")) + 2;
    std::size_t header = 2;
    // Header is tag plus one length octet. A long-form length adds the count in its low seven
    // bits, so 81 xx gives a header of 3.
    if (static_cast<unsigned char>(requestInfo[bitString + 1]) & 0x80)
        header += static_cast<unsigned char>(requestInfo[bitString + 1]) & 0x7F;
    const std::string rest = requestInfo.substr(bitString + header + 1); // after the unused-bits octet
    return rest.substr(0, rest.size() - 2);                              // without A0 00
}

} // namespace

// Subject, alternative-name, key and signature encodings, octet for octet.
TEST(Pkcs10RequestTest, EncodingsOfSingleEntriesAndKeys)
{
    // build runs when the row is checked, so an exception in it is reported in that row's trace.
    struct Row
    {
        const char* name;
        std::function<std::string()> build;
        std::string expectedHex;
    };
    // Each helper returns a lambda that captures its input by value, so the rows own their
    // entries. The dummy key C5/03 is set because the request info cannot be encoded without a
    // key.
    const auto subjectOnly = [](std::vector<NameEntry> subject) {
        return [subject] {
            PKCS10Request request;
            request.SetSubject(subject);
            request.SetPublicKey(Bytes("C5"), Bytes("03"));
            const std::string info = request.GetCertificationRequestInfo();
            // version 02 01 00, then the Name.
            const std::size_t start = info.find(Bytes("02 01 00")) + 3;
            // Reads one length octet, which assumes a short-form length. That holds for these
            // rows, whose Names are all under 128 octets.
            const std::size_t length = static_cast<unsigned char>(info[start + 1]);
            return info.substr(start, length + 2);
        };
    };
    const auto altNameAttribute = [](std::vector<NameEntry> names) {
        return [names] {
            PKCS10Request request;
            request.SetSubjectAltName(names);
            request.SetPublicKey(Bytes("C5"), Bytes("03"));
            const std::string info = request.GetCertificationRequestInfo();
            // Finds the OID that opens the attribute and takes the nearest 30 at or before it,
            // which is the attribute's SEQUENCE. From there to the end is the attribute.
            const std::size_t start =
                info.rfind(Bytes("30"), info.find(Bytes("06 09 2A 86 48 86 F7 0D 01 09 0E")));
            return info.substr(start);
        };
    };
    const auto otherNameValue = [](NameEntry entry) {
        return [entry] {
            PKCS10Request request;
            request.SetSubjectAltName({entry});
            request.SetPublicKey(Bytes("C5"), Bytes("03"));
            const std::string info = request.GetCertificationRequestInfo();
            // 06 03 55 1D 11 04 L 30 L, then the otherName A0 L 06 L <type-id> and its stored value,
            // the last octets of the request info.
            const std::size_t otherName = info.find(Bytes("55 1D 11")) + 7;
            const std::size_t typeIdLength = static_cast<unsigned char>(info[otherName + 3]);
            // Skips A0 L 06 L and the type-id, so the result starts at the explicitly tagged
            // value.
            return info.substr(otherName + 4 + typeIdLength);
        };
    };

    // Each row gives a builder and the hex it must produce. Several rows pin down normalisation:
    // the long and short attribute names encode alike, and a leading-zero exponent is stripped.
    const std::vector<Row> rows = {
        {"CN as UTF8String", subjectOnly({{"CN", "A", UTF8}}), "30 0C 31 0A 30 08 06 03 55 04 03 0C 01 41"},
        {"commonName is CN", subjectOnly({{"commonName", "A", UTF8}}),
         "30 0C 31 0A 30 08 06 03 55 04 03 0C 01 41"},
        {"no entries: empty Name", subjectOnly({}), "30 00"},
        {"IA5 and Printable alternatives", subjectOnly({{"DC", "d", IA5}, {"C", "XX", Printable}}),
         "30 20 31 11 30 0F 06 0A 09 92 26 89 93 F2 2C 64 01 19 16 01 64 31 0B 30 09 06 03 55 04 06 13 02 58 "
         "58"},
        {"dNSName attribute", altNameAttribute({{"dNSName", "a.b", IA5}}),
         "30 1F 06 09 2A 86 48 86 F7 0D 01 09 0E 31 12 30 10 30 0E 06 03 55 1D 11 04 07 30 05 82 03 61 2E "
         "62"},
        {"permanentIdentifier, empty value", otherNameValue({"permanentIdentifier", "", UTF8}),
         "A0 02 30 00"},
        {"permanentIdentifier: without an OID", otherNameValue({"permanentIdentifier:", "", UTF8}),
         "A0 02 30 00"},
        {"permanentIdentifier followed by other letters",
         otherNameValue({"permanentIdentifierXYZ", "X", UTF8}), "A0 05 30 03 0C 01 58"},
        {"permanentIdentifier with assigner", otherNameValue({"permanentIdentifier:1.2.3", "X", UTF8}),
         "A0 09 30 07 0C 01 58 06 02 2A 03"},
        {"oid: with an octet string", otherNameValue({"oid:1.2.3", "ab", Octets}), "A0 04 04 02 61 62"},
        {"otherNameIA5String", otherNameValue({"otherNameIA5String", "x", IA5}), "A0 03 16 01 78"},
        {"exponent 01 00 01", [] { return PublicKeyDer(RequestInfoWithKey(Bytes("C5"), Bytes("01 00 01"))); },
         "30 09 02 02 00 C5 02 03 01 00 01"},
        {"token exponent 00 01 00 01",
         [] { return PublicKeyDer(RequestInfoWithKey(Bytes("C5"), Bytes("00 01 00 01"))); },
         "30 09 02 02 00 C5 02 03 01 00 01"},
        {"padded token modulus is written minimal",
         [] { return PublicKeyDer(RequestInfoWithKey(Bytes("00 00 C5"), Bytes("03"))); },
         "30 07 02 02 00 C5 02 01 03"},
        {"padded modulus below 0x80",
         [] { return PublicKeyDer(RequestInfoWithKey(Bytes("00 35 01"), Bytes("03"))); },
         "30 07 02 02 35 01 02 01 03"},
        {"token signature algorithm",
         [] {
             PKCS10Request request;
             request.SetPublicKey(Bytes("C5"), Bytes("03"));
             request.SetSignature(asn1_cv::oid::sha1WithRSAEncryption.ToString(), Bytes("AB CD"));
             const std::string all = request.GetCertificationRequest();
             // The tail is 15 octets of AlgorithmIdentifier (30 0D plus 13) and 5 octets of BIT
             // STRING (03 03 00 AB CD).
             return all.substr(all.size() - 15 - 5);
         },
         "30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00 03 03 00 AB CD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing hex text instead of raw octets makes a failure print readable octets.
        EXPECT_EQ(Hex(row.build()), row.expectedHex);
    }
}

// A second call replaces the first alternative names; the attributes stay one.
TEST(Pkcs10RequestTest, SecondAlternativeNameCallReplacesTheFirst)
{
    // Both requests have the same key, so equal request infos show that the first list left
    // nothing behind.
    PKCS10Request twice;
    twice.SetSubjectAltName({{"dNSName", "first.example", IA5}, {"emailAddress", "x@y.z", IA5}});
    twice.SetSubjectAltName({{"dNSName", "a.b", IA5}});
    twice.SetPublicKey(Bytes("C5"), Bytes("03"));
    PKCS10Request once;
    once.SetSubjectAltName({{"dNSName", "a.b", IA5}});
    once.SetPublicKey(Bytes("C5"), Bytes("03"));
    EXPECT_EQ(Hex(twice.GetCertificationRequestInfo()), Hex(once.GetCertificationRequestInfo()));
}

// The name lookups are case-sensitive. DirectoryStringTypeFromName refuses OCTET STRING, which
// StringTypeFromName accepts.
TEST(Pkcs10RequestTest, StringTypeNames)
{
    using certlib::CertificateRequest;
    EXPECT_EQ(CertificateRequest::StringTypeFromName("IA5String"), IA5);
    EXPECT_EQ(CertificateRequest::StringTypeFromName("PrintableString"), Printable);
    EXPECT_EQ(CertificateRequest::StringTypeFromName("UTF8String"), UTF8);
    EXPECT_EQ(CertificateRequest::StringTypeFromName("OCTET STRING"), Octets);
    EXPECT_EQ(CertificateRequest::DirectoryStringTypeFromName("UTF8String"), UTF8);

    struct Refused
    {
        std::function<void()> call;
        const char* text;
    };
    const Refused refused[] = {
        {[] { CertificateRequest::DirectoryStringTypeFromName("OCTET STRING"); },
         "Unknown string type \"OCTET STRING\""},
        {[] { CertificateRequest::StringTypeFromName("utf8string"); }, "Unknown string type \"utf8string\""},
        {[] { CertificateRequest::StringTypeFromName(""); }, "Unknown string type \"\""},
    };
    // A call that returns is recorded as a failure. A call that throws must carry exactly the
    // listed text.
    for (const Refused& r : refused) {
        try {
            r.call();
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}

// Every refusal, with the exact text the worker will log.
TEST(Pkcs10RequestTest, ErrorTexts)
{
    // 32 entries are accepted and 33 are refused, for both the subject and the alternative names.
    std::vector<NameEntry> thirtyTwo(32, NameEntry{"CN", "x", UTF8});
    std::vector<NameEntry> thirtyThree(33, NameEntry{"CN", "x", UTF8});
    std::vector<NameEntry> thirtyTwoDns(32, NameEntry{"dNSName", "x", IA5});
    std::vector<NameEntry> thirtyThreeDns(33, NameEntry{"dNSName", "x", IA5});

    struct Row
    {
        const char* name;
        std::function<void(PKCS10Request&)> call;
        std::string text; // empty: must succeed
    };
    // The prefixes name the method that raised each error. The too-many text is shared by both
    // lists.
    const std::string rdn = "CertificateRequest::SetRDNSequence() : ";
    const std::string san = "CertificateRequest::FillSubjectAltName() : ";
    const std::string tooMany = "asn1_cv::_sequence_of<>::SetNumComponents() : Too many components";
    const std::vector<Row> rows = {
        {"32 subject entries", [&](PKCS10Request& r) { r.SetSubject(thirtyTwo); }, ""},
        {"33 subject entries", [&](PKCS10Request& r) { r.SetSubject(thirtyThree); }, tooMany},
        {"32 alternative names", [&](PKCS10Request& r) { r.SetSubjectAltName(thirtyTwoDns); }, ""},
        {"33 alternative names", [&](PKCS10Request& r) { r.SetSubjectAltName(thirtyThreeDns); }, tooMany},
        {"lower-case cn",
         [](PKCS10Request& r) {
             r.SetSubject({{"cn", "A", UTF8}});
         },
         rdn + "Unknown attribute in subject: \"cn\""},
        {"octet string in the subject",
         [](PKCS10Request& r) {
             r.SetSubject({{"CN", "A", Octets}});
         },
         rdn + "Unknown string type"},
        {"string type outside the enumeration",
         [](PKCS10Request& r) {
             r.SetSubject({{"CN", "A", static_cast<certlib::StringType>(7)}});
         },
         rdn + "Unknown string type"},
        {"DNSName with a capital D",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"DNSName", "a.b", IA5}});
         },
         san + "Unknown attribute type: \"DNSName\""},
        {"oid: alone",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"oid:", "a", IA5}});
         },
         san + "Unknown attribute type: \"oid:\""},
        {"oid: with a leading zero arc",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"oid:1.2.03", "a", IA5}});
         },
         san + "Invalid OID \"1.2.03\""},
        {"oid: with a trailing dot",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"oid:1.2.3.", "a", IA5}});
         },
         san + "Invalid OID \"1.2.3.\""},
        {"oid: that is no OID",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"oid:abc", "a", IA5}});
         },
         san + "Invalid OID \"abc\""},
        {"OID with an embedded NUL",
         [](PKCS10Request& r) {
             // The explicit length of 12 keeps the embedded NUL in the entry name, because a
             // C-string literal would end at it.
             r.SetSubjectAltName({{std::string("oid:1.2.3\0.4", 12), "a", IA5}});
         },
         // The text stops at the NUL: what() is a C string.
         san + "Invalid OID \"1.2.3"},
        {"permanentIdentifier with a bad assigner",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"permanentIdentifier:1..2", "a", UTF8}});
         },
         san + "Invalid OID \"1..2\""},
        {"oid: with a string type outside the enumeration",
         [](PKCS10Request& r) {
             r.SetSubjectAltName({{"oid:1.2.3", "a", static_cast<certlib::StringType>(9)}});
         },
         san + "Unknown attribute ASN1 encoding"},
        {"no alternative names", [](PKCS10Request& r) { r.SetSubjectAltName({}); },
         "PKCS10Request::SetSubjectAltName() : Error encoding subjectAltName extension: "
         "asn1_cv::EncodeDer() : Encoding failed"},
        {"empty modulus", [](PKCS10Request& r) { r.SetPublicKey("", Bytes("03")); },
         "PKCS10req::SetPublicKey : Encoding error"},
        {"empty exponent", [](PKCS10Request& r) { r.SetPublicKey(Bytes("C5"), ""); },
         "PKCS10req::SetPublicKey : Encoding error"},
        {"request info before the public key", [](PKCS10Request& r) { r.GetCertificationRequestInfo(); },
         "PKCS10req::GetCertificationRequestInfo : Encoding error"},
        {"request before the signature",
         [](PKCS10Request& r) {
             r.SetPublicKey(Bytes("C5"), Bytes("03"));
             r.GetCertificationRequest();
         },
         "PKCS10req::GetCertificationRequest : Encoding error"},
    };
    // A fresh request per row keeps state from an earlier row out of the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PKCS10Request request;
        try {
            row.call(request);
            // Only rows with empty text may return. Any other row that returns fails here with
            // "accepted".
            EXPECT_EQ(row.text, "") << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), row.text);
        }
    }
}

// A refused alternative name appends nothing: the entries before it stay as they were.
TEST(Pkcs10RequestTest, RefusedAlternativeNameLeavesTheNamesBeforeIt)
{
    // Calls FillSubjectAltName directly, with an output list. The first entry is valid and the
    // second has a leading-zero arc.
    certlib::CertificateRequest builder;
    asn1_cv::RFC2459::GeneralNames names;
    EXPECT_THROW(builder.FillSubjectAltName({{"dNSName", "a.b", IA5}, {"oid:1.2.03", "x", IA5}}, names),
                 std::runtime_error);
    // One component remains: the valid dNSName was appended, and the refused entry added nothing.
    EXPECT_EQ(names.GetNumComponents(), 1u);
}
