/*
 * Tests the asn1_cv DER encoders and decoders for X.509 types against OpenSSL, which serves both
 * as a byte-level reference and as the source of real inputs. A suite fixture runs the openssl
 * command line once to make a version 3 certificate, a version 1 certificate and a PKCS#10
 * request, which the fixture tests decode, re-encode and mutate. Helpers in the anonymous
 * namespace splice DER elements, turn thrown exceptions into comparable text, and ask libcrypto to
 * encode the issuer, serial number or TBSCertificate of a certificate. Standalone tests check
 * hand-built values against expected hex and against DER made by openssl's generator. Corpus tests
 * sweep the system CA bundle and a set of generated certificates of varied shapes.
 */
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerDecoder.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/RFC2459/GeneralNames.h"
#include "crypto/asn1/RFC2459/SubjectAltName.h"
#include "crypto/asn1/RFC4043/PermanentIdentifier.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/asn1/X509Certificate.h"
#include "crypto/asn1/pkcs10/CertificationRequest.h"
#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/pkcs6/RSAPublicKey.h"
#include "crypto/asn1/pkcs7/IssuerAndSerialNumber.h"
#include "tests/crypto/asn1/DerPieces.h"
#include "tests/crypto/asn1/HexText.h"
#include "tests/crypto/asn1/OpenSslCli.h"
#include "tests/crypto/asn1/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using asn1_cv::byte_buffer;
namespace RFC2459 = asn1_cv::RFC2459;
namespace pkcs6 = asn1_cv::pkcs6;

namespace {

// Runs f and returns the message of the std::exception it throws, or the fixed text "(no
// exception)" when it returns normally, so a test can compare either outcome with one EXPECT_EQ.
// Exceptions not derived from std::exception are not caught here and reach the test framework.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// The tests compare these texts verbatim with what the X509Certificate constructor throws, so any
// change to that wording must be made here as well.
const char kDecodeError[] = "X509Certificate::X509Certificate() : Error decoding certificate";
const char kReencodeError[] = "X509Certificate::X509Certificate() : Error re-encoding certificate";

// Certificates and a request made by openssl once for the whole suite.
class X509Types : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. It generates a P-256 key, and from it a
    // self-signed v3 certificate with the [v3] extensions, a request with the challengePassword
    // attribute and the same extensions, and a v1 certificate made from that request by x509 -req.
    // The tests expect that v1 certificate to have no version field and no extensions. Each Check
    // must succeed before the next command can read its output file.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        // The subjectAltName line gives seven names, one of each kind openssl writes, and
        // OpenSslCertificatesAreAcceptedByteForByte expects exactly that count. The same test
        // expects basicConstraints as the first extension and marked critical.
        const std::string config =
            "[req]\n"
            "distinguished_name = dn\n"
            "x509_extensions = v3\n"
            "req_extensions = v3\n"
            "attributes = attrs\n"
            "prompt = no\n"
            "[dn]\n"
            "C = DE\n"
            "O = Keystead Test\n"
            "CN = Test CA\n"
            "[attrs]\n"
            "challengePassword = not a secret\n"
            "[v3]\n"
            "basicConstraints = critical,CA:TRUE\n"
            "keyUsage = keyCertSign, cRLSign\n"
            "subjectKeyIdentifier = hash\n"
            "subjectAltName = DNS:a.example, email:x@example.org, IP:127.0.0.1, "
            "URI:http://x.example/, otherName:1.3.6.1.4.1.311.20.2.3;UTF8:user@example, "
            "RID:1.2.3.4, dirName:dir_sect\n"
            "[dir_sect]\n"
            "CN = Directory\n";
        OpenSslCli::WriteFile(dir->file("cfg.cnf"), config);
        OpenSslCli::Check({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                           dir->file("key.pem")});
        OpenSslCli::Check({"req", "-x509", "-new", "-key", dir->file("key.pem"), "-config",
                           dir->file("cfg.cnf"), "-days", "30", "-outform", "DER", "-out",
                           dir->file("v3.der")});
        // The request is kept as PEM because both the DER copy and the v1 certificate are derived
        // from it.
        OpenSslCli::Check({"req", "-new", "-key", dir->file("key.pem"), "-config", dir->file("cfg.cnf"),
                           "-out", dir->file("req.pem")});
        OpenSslCli::Check(
            {"req", "-in", dir->file("req.pem"), "-outform", "DER", "-out", dir->file("req.der")});
        OpenSslCli::Check({"x509", "-req", "-in", dir->file("req.pem"), "-signkey", dir->file("key.pem"),
                           "-days", "30", "-outform", "DER", "-out", dir->file("v1.der")});
        // The DER bytes are read into heap strings so later tests work from memory; they stay null
        // until this point.
        v3 = new std::string(OpenSslCli::ReadFile(dir->file("v3.der")));
        v1 = new std::string(OpenSslCli::ReadFile(dir->file("v1.der")));
        request = new std::string(OpenSslCli::ReadFile(dir->file("req.der")));
    }

    // Frees what SetUpTestSuite allocated, with the TempDir last, after the strings read from its
    // files.
    static void TearDownTestSuite()
    {
        delete v3;
        delete v1;
        delete request;
        delete dir;
    }

    // Shared by every TEST_F of the suite. The tests only read them, and helpers such as
    // WithTbsElement return changed copies.
    static TempDir* dir;
    static std::string* v3;
    static std::string* v1;
    static std::string* request;
};

TempDir* X509Types::dir = nullptr;
std::string* X509Types::v3 = nullptr;
std::string* X509Types::v1 = nullptr;
std::string* X509Types::request = nullptr;

// The certificate with the i-th element of its TBSCertificate replaced, every length rewritten.
std::string WithTbsElement(const std::string& certificate, std::size_t index, const std::string& element)
{
    // Splits the outer Certificate into tbsCertificate, signatureAlgorithm and signature, then
    // splits the TBSCertificate into its fields. index counts fields as they appear, so for the v3
    // certificate index 0 is the [0] version and 7 is the [3] extensions. at() throws when index
    // is past the end. Both SEQUENCEs are rebuilt with Tlv so their lengths fit the new content,
    // while the signature bytes are kept as they were.
    std::vector<std::string> outer = DerPieces::Elements(DerPieces::Contents(certificate));
    std::vector<std::string> tbs = DerPieces::Elements(DerPieces::Contents(outer.at(0)));
    tbs.at(index) = element;
    outer[0] = DerPieces::Tlv(0x30, DerPieces::Join(tbs));
    return DerPieces::Tlv(0x30, DerPieces::Join(outer));
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to)
{
    // Only the first occurrence of from is replaced. If from is absent, a failure is recorded and
    // the bytes come back unchanged. In StrictnessTable the first commonName is the issuer's,
    // because the issuer precedes the subject.
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

// What OpenSSL encodes of the certificate it reads from der, picked by `encode`.
std::string OpenSslEncoding(const std::string& der, const std::function<int(X509*, unsigned char**)>& encode)
{
    // d2i_X509 advances the pointer it is given, so a copy of the data pointer is passed. Handing
    // the encoder a null out pointer makes the i2d function allocate the buffer itself, which
    // OPENSSL_free then releases. A zero or negative length yields an empty string.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())),
                                                     &X509_free);
    // A readable marker is returned instead of bytes, so a failed comparison shows that OpenSSL
    // rejected the input.
    if (!x509)
        return "(openssl cannot read it)";
    unsigned char* out = nullptr;
    const int n = encode(x509.get(), &out);
    std::string encoded(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n > 0 ? n : 0));
    OPENSSL_free(out);
    return encoded;
}

std::string OpenSslIssuer(const std::string& der)
{
    return OpenSslEncoding(
        der, [](X509* x509, unsigned char** out) { return i2d_X509_NAME(X509_get_issuer_name(x509), out); });
}

// The result includes the INTEGER tag and length. Callers therefore wrap the library's serial
// contents in Tlv(0x02, ...) before comparing.
std::string OpenSslSerial(const std::string& der)
{
    return OpenSslEncoding(
        der, [](X509* x509, unsigned char** out) { return i2d_ASN1_INTEGER(X509_get0_serialNumber(x509), out); });
}

// OpenSSL's own encoding of the TBSCertificate, made again from the fields it decoded.
std::string OpenSslTbsEncodedAgain(const std::string& der)
{
    // i2d_re_X509_tbs rebuilds the encoding from the fields OpenSSL parsed instead of returning
    // the bytes it read. This gives a reference that does not come straight from the input.
    return OpenSslEncoding(der, [](X509* x509, unsigned char** out) { return i2d_re_X509_tbs(x509, out); });
}

} // namespace

// Each alternative is checked against hand-written hex and against what openssl's generator makes
// from the same description. Worked example: 30 05 82 03 61 2E 62 is a SEQUENCE of five octets
// holding the dNSName as implicit [2], of length 3, with the text a.b.
TEST(X509TypesEncoding, GeneralNames)
{
    RFC2459::GeneralNames names;
    names.SetNumComponents(1);
    RFC2459::GeneralName& dns = names.GetComponent(0);
    dns.dNSName.value = byte_buffer("a.b");
    dns.dNSName.selected = true;
    const std::string der = asn1_cv::EncodeDer(names, 0).toString();
    EXPECT_EQ(HexOf(der), "30 05 82 03 61 2E 62");
    EXPECT_EQ(der, OpenSslCli::GenConf("asn1 = SEQUENCE:names\n[names]\nd = IMPLICIT:2,IA5STRING:a.b\n"));

    RFC2459::GeneralName directory;
    directory.directoryName.rdnSequence.SetNumComponents(1);
    RFC2459::RelativeDistinguishedName& rdn = directory.directoryName.rdnSequence.GetComponent(0);
    rdn.SetNumComponents(1);
    rdn.GetComponent(0).type.value = asn1_cv::StringToOid(std::string(asn1_cv::oid::commonName));
    rdn.GetComponent(0).value.utf8String.value = byte_buffer("A");
    directory.directoryName.selected = true;
    const std::string directoryDer = asn1_cv::EncodeDer(directory, 0).toString();
    // Name is a CHOICE, so its [4] tag is explicit. A4 0E therefore wraps the whole SEQUENCE 30
    // 0C, its SET 31 0A and the single AttributeTypeAndValue.
    EXPECT_EQ(HexOf(directoryDer), "A4 0E 30 0C 31 0A 30 08 06 03 55 04 03 0C 01 41");
    EXPECT_EQ(directoryDer, OpenSslCli::GenConf("asn1 = EXPLICIT:4,SEQUENCE:name\n[name]\nrdn = SET:rdn\n"
                                                "[rdn]\natv = SEQUENCE:atv\n[atv]\ntype = OID:commonName\n"
                                                "value = UTF8:A\n"));

    RFC2459::GeneralName other;
    other.otherName.typeId.value = asn1_cv::StringToOid(std::string(asn1_cv::oid::userPrincipalName));
    // The value is built already wrapped in its explicit [0]. The encoder writes it as given, and
    // the implicit [0] of otherName replaces the SEQUENCE tag.
    other.otherName.value.value =
        asn1_cv::EncodeContextTagIfPresent(0, asn1_cv::EncodeUtf8String(byte_buffer("abc")));
    other.otherName.selected = true;
    const std::string otherDer = asn1_cv::EncodeDer(other, 0).toString();
    // The length 13 hex is 19 octets: 12 for the OID TLV plus 7 for A0 05 0C 03 61 62 63.
    EXPECT_EQ(HexOf(otherDer), "A0 13 06 0A 2B 06 01 04 01 82 37 14 02 03 A0 05 0C 03 61 62 63");
    EXPECT_EQ(otherDer,
              OpenSslCli::GenConf("asn1 = IMPLICIT:0,SEQUENCE:other\n[other]\n"
                                  "type = OID:1.3.6.1.4.1.311.20.2.3\nvalue = EXPLICIT:0,UTF8:abc\n"));

    RFC2459::GeneralName edi;
    edi.ediPartyName.partyName.utf8String.value = byte_buffer("x");
    edi.ediPartyName.selected = true;
    // With the optional nameAssigner unset, only partyName is written. Its DirectoryString CHOICE
    // gets an explicit [1] inside the [5].
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(edi, 0)), "A5 05 A1 03 0C 01 78");

    RFC2459::Name empty;
    // An empty Name encodes as an empty SEQUENCE. An empty GeneralNames, by contrast, is refused
    // because at least one name is required.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(empty, 0)), "30 00");

    RFC2459::GeneralNames none;
    EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(none, 0); }), "asn1_cv::EncodeDer() : Encoding failed")
        << "SIZE (1..MAX)";
}

TEST(X509TypesEncoding, GeneralNamesRoundTrip)
{
    // The input comes from openssl's generator, so the decoder works on bytes it did not produce.
    // The decoded names keep the order of lines a through f.
    const std::string der = OpenSslCli::GenConf("asn1 = SEQUENCE:names\n[names]\n"
                                                "a = IMPLICIT:1,IA5STRING:x@example.org\n"
                                                "b = IMPLICIT:2,IA5STRING:a.example\n"
                                                "c = IMPLICIT:6,IA5STRING:http://x.example/\n"
                                                "d = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:7F000001\n"
                                                "e = IMPLICIT:8,OID:1.2.3.4\n"
                                                "f = IMPLICIT:0,SEQUENCE:other\n"
                                                "[other]\ntype = OID:1.3.6.1.5.5.7.8.3\n"
                                                "value = EXPLICIT:0,SEQUENCE:pi\n"
                                                "[pi]\nid = UTF8:12345\nassigner = OID:1.2.3\n");
    RFC2459::SubjectAltName names;
    asn1_cv::DecodeDer(byte_buffer(der), names, 0);
    ASSERT_EQ(names.count, 6u);
    EXPECT_TRUE(names.GetComponent(0).rfc822Name.selected);
    EXPECT_TRUE(names.GetComponent(3).iPAddress.selected);
    EXPECT_EQ(asn1_cv::OidToString(*names.GetComponent(4).registeredID.value.get()), "1.2.3.4");
    EXPECT_EQ(asn1_cv::EncodeDer(names, 0).toString(), der);

    // The permanent identifier inside the other name's value.
    const byte_buffer wrapped = *names.GetComponent(5).otherName.value.value.get();
    asn1_cv::RFC4043::PermanentIdentifier identifier;
    asn1_cv::DecodeDer(wrapped.GetContents(), identifier, 0);
    EXPECT_EQ(identifier.identifierValue.value->toString(), "12345");
    EXPECT_EQ(asn1_cv::OidToString(*identifier.assigner.value.get()), "1.2.3");

    // x400Address [3] is not an alternative.
    RFC2459::GeneralName x400;
    // A3 02 30 00 is well formed, so the failure comes from the tag alone and not from broken
    // bytes.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(BufferOf("A3 02 30 00"), x400, 0); }),
              "asn1_cv::DecodeDer() : Decoding failed");
}

TEST(X509TypesEncoding, ListLimits)
{
    // For each list type, asking for 33 components throws and leaves the count at 0, so a refused
    // resize does not half-apply. Asking for 32 is then accepted. The sequence-of and set-of
    // messages differ in their separator, so both texts are spelled out.
    const auto check = [](asn1_cv::composite& list, const char* text) {
        EXPECT_EQ(ErrorOf([&] { list.SetNumComponents(33); }), text);
        EXPECT_EQ(list.GetNumComponents(), 0u);
        list.SetNumComponents(32);
        EXPECT_EQ(list.GetNumComponents(), 32u);
    };
    const char* const sequenceText = "asn1_cv::_sequence_of<>::SetNumComponents() : Too many components";
    const char* const setText = "asn1_cv::_set_of<>::SetNumComponents() - Too many components";
    pkcs6::Extensions extensions;
    check(extensions, sequenceText);
    RFC2459::RDNSequence rdns;
    check(rdns, sequenceText);
    // Index 31 is the last of the 32 sets just created.
    EXPECT_EQ(rdns.GetComponent(31).minSize, 1) << "each set it makes has bounds 1..MAX";
    RFC2459::GeneralNames names;
    check(names, sequenceText);
    RFC2459::RelativeDistinguishedName rdn;
    check(rdn, setText);
    pkcs6::AttributeValues values;
    check(values, setText);
    pkcs6::Attributes attributes;
    check(attributes, setText);
}

TEST(X509TypesEncoding, TlvHelpers)
{
    // Each helper writes one TLV with its universal or context tag. EncodeContextTagIfPresent
    // writes nothing for an empty buffer, which lets an optional field vanish, whereas
    // EncodeOctetString still writes 04 00 for empty input.
    EXPECT_EQ(HexOf(asn1_cv::EncodeNull()), "05 00");
    EXPECT_EQ(HexOf(asn1_cv::EncodeContextTag(3, BufferOf("02 01 01"))), "A3 03 02 01 01");
    EXPECT_EQ(HexOf(asn1_cv::EncodeContextTagIfPresent(0, BufferOf("02 01 01"))), "A0 03 02 01 01");
    EXPECT_EQ(HexOf(asn1_cv::EncodeContextTagIfPresent(0, byte_buffer())), "");
    EXPECT_EQ(HexOf(asn1_cv::EncodeIa5String(byte_buffer("a"))), "16 01 61");
    EXPECT_EQ(HexOf(asn1_cv::EncodeOctetString(byte_buffer("a"))), "04 01 61");
    EXPECT_EQ(HexOf(asn1_cv::EncodePrintableString(byte_buffer("a"))), "13 01 61");
    EXPECT_EQ(HexOf(asn1_cv::EncodeUtf8String(byte_buffer("a"))), "0C 01 61");
    EXPECT_EQ(HexOf(asn1_cv::EncodeOctetString(byte_buffer())), "04 00");
}

TEST(X509TypesEncoding, RequestInfoWithoutAttributes)
{
    asn1_cv::pkcs10::CertificationRequestInfo info;
    info.version.value = BufferOf("00");
    info.subjectPKInfo.algorithm.algorithm.value = asn1_cv::oid::rsaEncryption.ToBuffer();
    info.subjectPKInfo.algorithm.parameters.value = asn1_cv::EncodeNull();
    pkcs6::RSAPublicKey key;
    // The modulus C3 5B has its top bit set, so UnsignedIntegerContents prefixes a zero octet,
    // which gives the 02 03 00 C3 5B in the expected hex.
    key.modulus.value = asn1_cv::UnsignedIntegerContents(BufferOf("C3 5B"));
    key.publicExponent.value = asn1_cv::UnsignedIntegerContents(BufferOf("01 00 01"));
    // BitStringContents puts the count of unused bits first, which is the 00 right after 03 0D.
    info.subjectPKInfo.subjectPublicKey.value = asn1_cv::BitStringContents(0, asn1_cv::EncodeDer(key, 0));
    const std::string der = asn1_cv::EncodeDer(info, 0).toString();
    EXPECT_EQ(HexOf(der.substr(der.size() - 2)), "A0 00") << "a required SET OF without items is written";
    EXPECT_EQ(HexOf(der),
              "30 27 02 01 00 30 00 30 1E 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 0D 00 30 0A "
              "02 03 00 C3 5B 02 03 01 00 01 A0 00");
    // Passing the bytes to openssl asn1parse shows that an independent parser can walk the
    // structure and recognises the algorithm.
    const std::string parsed = OpenSslCli::Check({"asn1parse", "-inform", "DER"}, der);
    EXPECT_NE(parsed.find("rsaEncryption"), std::string::npos) << parsed;
}

TEST_F(X509Types, OpenSslCertificatesAreAcceptedByteForByte)
{
    // Both fixture certificates go through X509Certificate. The issuer and serial it returns are
    // compared with libcrypto's own encodings.
    asn1_cv::X509Certificate v3Certificate{byte_buffer(*v3)};
    const pkcs6::TBSCertificate& tbs = v3Certificate.GetCertificate().tbsCertificate;
    EXPECT_EQ(HexOf(*tbs.version.value.get()), "02");
    EXPECT_TRUE(tbs.extensions.present);
    ASSERT_GE(tbs.extensions.count, 4u);
    EXPECT_EQ(asn1_cv::EncodeDer(v3Certificate.GetIssuer(), 0).toString(), OpenSslIssuer(*v3));
    EXPECT_EQ(DerPieces::Tlv(0x02, v3Certificate.GetSerialNumber().value->toString()), OpenSslSerial(*v3));

    // The subjectAltName extension holds every kind of general name openssl can write.
    unsigned sanIndex = 0;
    // The subjectAltName extension is found by its dotted OID rather than by position. The only
    // extension position the test relies on is basicConstraints at index 0.
    while (sanIndex < tbs.extensions.count &&
           asn1_cv::OidToString(*tbs.extensions.GetComponent(sanIndex).extnID.value.get()) != "2.5.29.17")
        ++sanIndex;
    ASSERT_LT(sanIndex, tbs.extensions.count);
    const pkcs6::Extension& san = tbs.extensions.GetComponent(sanIndex);
    EXPECT_EQ(HexOf(*tbs.extensions.GetComponent(0).critical.value.get()), "FF")
        << "basicConstraints is critical";
    RFC2459::GeneralNames names;
    asn1_cv::DecodeDer(*san.extnValue.value.get(), names, 0);
    EXPECT_EQ(names.count, 7u);
    // Decoding the extnValue contents and encoding the names again must give back the same bytes.
    EXPECT_EQ(asn1_cv::EncodeDer(names, 0).toString(), san.extnValue.value->toString());

    asn1_cv::X509Certificate v1Certificate{byte_buffer(*v1)};
    EXPECT_FALSE(v1Certificate.GetCertificate().tbsCertificate.version.HasValue());
    EXPECT_FALSE(v1Certificate.GetCertificate().tbsCertificate.extensions.present);

    // Copies are deep and encode the same bytes after the source is gone.
    auto source = std::make_unique<asn1_cv::X509Certificate>(byte_buffer(*v3));
    // Both the copy-constructed and the assigned certificate come from a source that is destroyed
    // before they are encoded, so their encodings depend on their own storage.
    pkcs6::Certificate copy(source->GetCertificate());
    pkcs6::Certificate assigned;
    assigned = source->GetCertificate();
    source.reset();
    EXPECT_EQ(asn1_cv::EncodeDer(copy, 0).toString(), *v3);
    EXPECT_EQ(asn1_cv::EncodeDer(assigned, 0).toString(), *v3);

    asn1_cv::pkcs7::IssuerAndSerialNumber issuerAndSerial;
    issuerAndSerial.issuer = v1Certificate.GetIssuer();
    issuerAndSerial.serialNumber = v1Certificate.GetSerialNumber();
    // The expected encoding is a SEQUENCE holding OpenSSL's issuer Name followed by OpenSSL's
    // serial INTEGER.
    EXPECT_EQ(asn1_cv::EncodeDer(issuerAndSerial, 0).toString(),
              DerPieces::Tlv(0x30, OpenSslIssuer(*v1) + OpenSslSerial(*v1)));
}

TEST_F(X509Types, StrictnessTable)
{
    // This is the explicit [0] version wrapping INTEGER 2, that is, v3.
    const std::string version = BytesOf("A0 03 02 01 02");
    // This is the commonName OID followed by the UTF8String tag 0C. The rows below change only
    // that last tag octet, to NumericString 12 or IA5String 16.
    const std::string cnUtf8 = BytesOf("06 03 55 04 03 0C");
    struct Row
    {
        const char* name;
        std::string input;
        std::string error; // empty: accepted
    };
    // An empty error means the constructor must not throw. A0 81 03 gives the length 3 in long
    // form, which DER does not allow because the short form fits. An empty [3] breaks the 1..MAX
    // bound of Extensions, so the decoder's minimum-size message comes through. For indefinite
    // length, substr(4) drops the outer tag and its two length octets, 30 80 opens an indefinite
    // length, and two zero octets close it.
    const std::vector<Row> rows = {
        {"v3 as made", *v3, ""},
        {"v1 as made", *v1, ""},
        {"one trailing octet", *v3 + std::string(1, '\0'), kReencodeError},
        {"a long-form length", WithTbsElement(*v3, 0, BytesOf("A0 81 03 02 01 02")), kReencodeError},
        {"empty extensions", WithTbsElement(*v3, 7, BytesOf("A3 02 30 00")),
         "DerDecoder::ConstructedMatch() : Number of items in sequence or set < minimum size"},
        {"NumericString issuer", Replaced(*v3, cnUtf8, BytesOf("06 03 55 04 03 12")), kDecodeError},
        {"IA5String issuer", Replaced(*v3, cnUtf8, BytesOf("06 03 55 04 03 16")), ""},
        {"truncated", v3->substr(0, v3->size() - 1), kReencodeError},
        {"indefinite length", BytesOf("30 80") + v3->substr(4) + std::string(2, '\0'), kDecodeError},
        {"empty", "", kDecodeError},
    };
    // This guards the offsets the rows assume: four octets of outer header, four of TBSCertificate
    // header, then the version at offset 8. A certificate with shorter lengths would break these
    // offsets.
    ASSERT_EQ(v3->substr(8, 5), version);
    for (const Row& row : rows) {
        const std::string error = ErrorOf([&] { asn1_cv::X509Certificate c{byte_buffer(row.input)}; });
        EXPECT_EQ(error, row.error.empty() ? "(no exception)" : row.error) << row.name;
    }
}

TEST_F(X509Types, RequestRoundTrip)
{
    asn1_cv::pkcs10::CertificationRequest parsed;
    asn1_cv::DecodeDer(byte_buffer(*request), parsed, 0);
    const pkcs6::Attributes& attributes = parsed.certificationRequestInfo.attributes;
    // The two attributes are challengePassword and extensionRequest from the fixture config, in
    // that order. The decoded request must re-encode to the original bytes.
    ASSERT_EQ(attributes.count, 2u);
    EXPECT_EQ(asn1_cv::OidToString(*attributes.GetComponent(0).type.value.get()), "1.2.840.113549.1.9.7");
    EXPECT_EQ(asn1_cv::OidToString(*attributes.GetComponent(1).type.value.get()), "1.2.840.113549.1.9.14");
    EXPECT_EQ(asn1_cv::EncodeDer(parsed, 0).toString(), *request);

    // A copied Attributes must encode exactly as its source does.
    pkcs6::Attributes copy(attributes);
    EXPECT_EQ(asn1_cv::EncodeDer(copy, 0).toString(), asn1_cv::EncodeDer(attributes, 0).toString());
}

// Every certificate of the system's CA bundle decodes and encodes back byte for byte, and its
// issuer and serial number are those openssl reads.
TEST(X509Corpus, CaBundleRoundTrip)
{
    const std::vector<std::string> bundle =
        OpenSslCli::ReadPemCertificates("/etc/ssl/certs/ca-certificates.crt");
    // Fewer than 100 certificates means the bundle is absent or unexpected, so the test stops
    // instead of passing on nothing.
    ASSERT_GE(bundle.size(), 100u) << "the ca-certificates package provides the bundle";
    for (std::size_t i = 0; i < bundle.size(); ++i) {
        const std::string& der = bundle[i];
        // Any exception from decoding becomes a failure that names the certificate's index, and
        // the loop goes on to the next one.
        try {
            asn1_cv::X509Certificate certificate{byte_buffer(der)};
            EXPECT_EQ(asn1_cv::EncodeDer(certificate.GetIssuer(), 0).toString(), OpenSslIssuer(der)) << i;
            EXPECT_EQ(DerPieces::Tlv(0x02, certificate.GetSerialNumber().value->toString()),
                      OpenSslSerial(der))
                << i;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "certificate " << i << ": " << e.what();
        }
    }
}

// Certificates of many shapes (key types, versions, string and time types, serial numbers, unique
// identifiers, many extensions, one of over 64 KiB) encode back byte for byte, and their
// TBSCertificate encodes as OpenSSL encodes it again from its own reading.
TEST(X509Corpus, VariedCertificatesRoundTrip)
{
    TempDir dir;
    // One config serves every row: each row picks its extension section with -extensions.
    // string_mask is the only setting rewritten below, for the T61 and BMP variants.
    std::string config = "[req]\n"
                         "distinguished_name = dn\n"
                         "prompt = no\n"
                         "string_mask = utf8only\n"
                         "[dn]\n"
                         "CN = Test\n"
                         "[minimal]\n"
                         "basicConstraints = CA:FALSE\n"
                         "[rich]\n"
                         "basicConstraints = critical,CA:TRUE,pathlen:3\n"
                         "keyUsage = critical, digitalSignature, keyCertSign, cRLSign\n"
                         "extendedKeyUsage = serverAuth, clientAuth, 1.2.3.4.5\n"
                         "subjectKeyIdentifier = hash\n"
                         "authorityKeyIdentifier = keyid:always,issuer\n"
                         "authorityInfoAccess = OCSP;URI:http://[::1]:8080/ocsp, caIssuers;URI:http://ca.example/\n"
                         "crlDistributionPoints = URI:http://crl.example/a.crl, URI:ldap://crl.example/cn=x\n"
                         "certificatePolicies = @policy, 1.2.3.99\n"
                         "nameConstraints = permitted;DNS:.example.org, excluded;IP:10.0.0.0/255.0.0.0\n"
                         "policyConstraints = requireExplicitPolicy:1\n"
                         "inhibitAnyPolicy = 2\n"
                         "1.2.3.4.5.6 = DER:04:03:01:02:03\n"
                         "[policy]\n"
                         "policyIdentifier = 1.3.6.1.4.1.99.1\n"
                         "CPS.1 = \"http://cps.example/\"\n"
                         "userNotice.1 = @notice\n"
                         "[notice]\n"
                         "explicitText = \"UTF8:Explicit text\"\n"
                         "organization = \"Org\"\n"
                         "noticeNumbers = 1, 2, 3\n"
                         "[names]\n"
                         "subjectAltName = critical, DNS:a.example, email:x@example.org, IP:::1, URI:http://x/, "
                         "otherName:1.3.6.1.5.5.7.8.3;SEQUENCE:permanentId, RID:1.2.3.4, dirName:directory\n"
                         "[permanentId]\n"
                         "identifier = UTF8:12345\n"
                         "[directory]\n"
                         "C = DE\n"
                         "CN = Directory\n"
                         "[large]\n"
                         "subjectAltName = DNS:0.example.org";
    // Over 64 KiB of names: the certificate's length takes three octets.
    for (int i = 1; i < 3200; ++i)
        config += ", DNS:host-" + std::to_string(10000 + i) + ".example.org";
    config += "\n";
    OpenSslCli::WriteFile(dir.file("cfg.cnf"), config);
    std::string other = config;
    // Replacing 8 characters overwrites exactly the text utf8only. find returns its first
    // occurrence, which is in the string_mask line.
    other.replace(other.find("utf8only"), 8, "nombstr"); // T61String where PrintableString cannot hold it
    OpenSslCli::WriteFile(dir.file("t61.cnf"), other);
    other = config;
    other.replace(other.find("utf8only"), 8, "MASK:0x800"); // BMPString only
    OpenSslCli::WriteFile(dir.file("bmp.cnf"), other);

    // Each key type gives a different public key and signature algorithm in the certificates.
    const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"rsa", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"}},
        {"ed25519", {"-algorithm", "ED25519"}},
        {"ec", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}},
    };
    for (const auto& key : keys) {
        std::vector<std::string> args = {"genpkey"};
        args.insert(args.end(), key.second.begin(), key.second.end());
        args.insert(args.end(), {"-out", dir.file(key.first + ".key")});
        OpenSslCli::Check(args);
    }

    struct Row
    {
        const char* name;
        const char* key;
        const char* config;
        std::vector<std::string> options;
    };
    // The 20-byte serial begins with 7f, so its top bit is clear and it needs no padding octet.
    // 20000 days puts notAfter beyond the range of UTCTime, so it is written as GeneralizedTime.
    // -subj / gives an empty subject, and -42 gives a negative serial.
    const std::vector<Row> rows = {
        {"rsa-minimal", "rsa", "cfg.cnf", {"-extensions", "minimal"}},
        {"large", "ec", "cfg.cnf", {"-extensions", "large"}},
        {"ed25519-rich-serial-0", "ed25519", "cfg.cnf", {"-extensions", "rich", "-set_serial", "0"}},
        {"generalized-time-empty-subject-20-byte-serial",
         "ec",
         "cfg.cnf",
         {"-extensions", "names", "-days", "20000", "-subj", "/", "-set_serial",
          "0x7f0102030405060708090a0b0c0d0e0f10111213"}},
        {"utf8-multivalued-negative-serial",
         "ec",
         "cfg.cnf",
         {"-extensions", "rich", "-set_serial", "-42", "-utf8", "-multivalue-rdn", "-subj",
          "/C=DE/O=J\xc3\xbcrgen M\xc3\xbcller/CN=a+OU=b/emailAddress=x@example.org/DC=example/serialNumber=77"}},
        {"t61", "ec", "t61.cnf", {"-extensions", "minimal", "-utf8", "-subj", "/O=J\xc3\xbcrgen/CN=plain"}},
        {"bmp", "ec", "bmp.cnf", {"-extensions", "minimal", "-utf8", "-subj", "/CN=Bmp Name"}},
    };
    std::vector<std::pair<std::string, std::string>> certificates;
    for (const Row& row : rows) {
        std::vector<std::string> args = {"req",        "-x509",        "-new",  "-key",
                                         dir.file(std::string(row.key) + ".key"),
                                         "-config",    dir.file(row.config), "-outform", "DER",
                                         "-out",       dir.file(std::string(row.name) + ".der")};
        // A 30-day validity is added only when the row brings no -days of its own.
        if (std::find(row.options.begin(), row.options.end(), "-days") == row.options.end())
            args.insert(args.end(), {"-days", "30"});
        args.insert(args.end(), row.options.begin(), row.options.end());
        OpenSslCli::Check(args);
        certificates.emplace_back(row.name, OpenSslCli::ReadFile(dir.file(std::string(row.name) + ".der")));
    }
    // Version 1, without extensions.
    OpenSslCli::Check({"req", "-new", "-key", dir.file("rsa.key"), "-config", dir.file("cfg.cnf"), "-out",
                       dir.file("request.pem")});
    OpenSslCli::Check({"x509", "-req", "-in", dir.file("request.pem"), "-signkey", dir.file("rsa.key"), "-days",
                       "30", "-outform", "DER", "-out", dir.file("v1.der")});
    certificates.emplace_back("v1", OpenSslCli::ReadFile(dir.file("v1.der")));
    // Both unique identifiers, in front of the extensions (no tool writes them any more).
    std::vector<std::string> outer = DerPieces::Elements(DerPieces::Contents(certificates.front().second));
    std::vector<std::string> tbs = DerPieces::Elements(DerPieces::Contents(outer.at(0)));
    // end() - 1 places issuerUniqueID [1] and subjectUniqueID [2] before the last field of the
    // rsa-minimal TBSCertificate, its extensions, as the TBSCertificate order requires. The second
    // BIT STRING declares four unused bits. The signature is left as it was, since only encodings
    // are compared.
    tbs.insert(tbs.end() - 1, {BytesOf("81 03 00 0A 0B"), BytesOf("82 03 04 5A F0")});
    outer[0] = DerPieces::Tlv(0x30, DerPieces::Join(tbs));
    certificates.emplace_back("unique-identifiers", DerPieces::Tlv(0x30, DerPieces::Join(outer)));

    // 30 83 means a three-octet length follows. certificates[1] is the large row, second in rows.
    EXPECT_EQ(HexOf(certificates[1].second.substr(0, 2)), "30 83") << "the large certificate's length";
    for (const auto& [name, der] : certificates) {
        SCOPED_TRACE(name);
        // openssl reads every one of them.
        OpenSslCli::Check({"x509", "-inform", "DER", "-noout", "-text"}, der);
        try {
            asn1_cv::X509Certificate certificate{byte_buffer(der)};
            // The full Certificate must match the input bytes. The TBSCertificate must match
            // OpenSSL's encoding rebuilt from its parsed fields, a reference that does not come
            // from the input.
            EXPECT_EQ(asn1_cv::EncodeDer(certificate.GetCertificate(), 0).toString(), der);
            EXPECT_EQ(asn1_cv::EncodeDer(certificate.GetCertificate().tbsCertificate, 0).toString(),
                      OpenSslTbsEncodedAgain(der));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}
