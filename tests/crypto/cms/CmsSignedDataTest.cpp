/*
 * Tests for the CMS SignedData builders (P7Data, P7SignedData, P7SignerInfo). Each test builds
 * ContentInfo or SignedData octets, splits them with DerPieces and compares each element with
 * expected DER in the hex text form that Hex() produces. Some tests also pass the output to the
 * openssl command line for verification. The helpers follow the call order the builders need:
 * content, then signed data over it, then a signer built from that signed data, then the data to
 * sign, the signature, the signer and the certificate, and only then encoding. Every test shares
 * the Pki() fixture: its key, its certificates and a folder whose files are overwritten by name.
 */
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/cms/CmsTlvHelpers.h"
#include "crypto/cms/P7Data.h"
#include "crypto/cms/P7SignedData.h"
#include "crypto/cms/P7SignerInfo.h"
#include "crypto/cms/pkcs7/SignedData.h"

#include "tests/crypto/asn1/DerPieces.h"
#include "tests/crypto/cms/CmsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cmstest;

namespace {

// The expected DER in RenewalShapedStructure uses one-octet lengths, which holds only while
// Term.size() + 15 stays below 0x80.
const std::string Term = "I accept the renewal terms.\nAceito os termos da renovação.\n";
// The id-data and id-signedData OID TLVs in Hex() text form, so they can be concatenated into
// expected hex strings.
const std::string IdData = "06 09 2A 86 48 86 F7 0D 01 07 01";
const std::string IdSignedData = "06 09 2A 86 48 86 F7 0D 01 07 02";

// The digest must match the signature type the signer was built with, or openssl rejects the
// message digest. SHA1_RSA and any unlisted value fall to the default.
const EVP_MD* DigestOf(P7SignatureType type)
{
    switch (type) {
    case SHA224_RSA:
        return EVP_sha224();
    case SHA256_RSA:
        return EVP_sha256();
    case SHA384_RSA:
        return EVP_sha384();
    case SHA512_RSA:
        return EVP_sha512();
    default:
        return EVP_sha1();
    }
}

// The calling order of the renewal flow, with the test signer's key in software.
std::string SignedContentInfo(const std::string& content, P7SignatureType type,
                              const asn1_cv::pkcs6::Attributes& extra = asn1_cv::pkcs6::Attributes(),
                              bool detached = false)
{
    P7::P7Data data(content, detached);
    P7::P7SignedData signedData(&data);
    P7SignerInfo signer(type, signedData, extra);
    // The signer takes its signed attributes from signedData when it is constructed, so this call
    // comes after construction and before SetSignature.
    const std::string toSign = signedData.GetDataToSign(signer);
    signer.SetSignature(Pki().signerDer, SignWithKey(Pki().signerKey, DigestOf(type), toSign));
    // AddSignerInfo stores a copy (see AddedSignerIsASnapshot), so it has to follow SetSignature.
    signedData.AddSignerInfo(signer);
    // Carrying the signer certificate lets openssl find it in the message; only the CA comes from
    // -CAfile.
    signedData.AddCertificate(Pki().signerDer);
    return signedData.GetContentInfo();
}

// Writes the DER to <folder>/<name>.p7 and runs cms -verify against the fixture CA. The recovered
// content goes to <name>.p7.out. Extra arguments are appended, for example -content for detached
// data.
CliResult VerifyWithOpenssl(const std::string& contentInfo, const std::string& name,
                            const std::vector<std::string>& extra = {})
{
    // Reusing a name overwrites the previous file, so a caller must read .out before the next call
    // with that name.
    const std::string in = Pki().folder + "/" + name + ".p7";
    WriteFile(in, contentInfo);
    std::vector<std::string> args = {"cms", "-verify", "-inform",   "DER",  "-binary",  "-in",
                                     in,    "-CAfile", Pki().caPem, "-out", in + ".out"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunOpenssl(args);
}

// The elements of the SignedData inside a ContentInfo: version, digestAlgorithms, contentInfo,
// [certificates], signerInfos.
std::vector<std::string> SignedDataElements(const std::string& signedDataDer)
{
    // The argument is the SignedData SEQUENCE itself: Contents strips its header and Elements
    // splits its children.
    return DerPieces::Elements(DerPieces::Contents(signedDataDer));
}

// A copy of a DER certificate whose [0] version header uses the long length form (A0 81 03): the
// same certificate to a lenient reader, other octets to a strict one.
std::string WithLongFormVersionLength(const std::string& der)
{
    // 30 82 L L | 30 82 L L | A0 03 02 01 02
    std::string out = der;
    // Octets 0 to 3 are the certificate header, 4 to 7 the TBS header, and the [0] version header
    // starts at offset 8. Both headers are assumed to use the two-octet length form 82.
    if (out.substr(8, 2) != Bytes("A0 03"))
        throw std::runtime_error("unexpected certificate layout");
    // Two octets become three, so both enclosing lengths must grow by one.
    out.replace(8, 2, Bytes("A0 81 03"));
    // Offsets 2 and 6 hold the 16-bit lengths of the certificate and TBS SEQUENCEs. Example: 01 FF
    // becomes 02 00, because the sum is recomposed as a whole number.
    for (std::size_t at : {std::size_t{2}, std::size_t{6}}) {
        const unsigned length =
            (static_cast<unsigned char>(out[at]) << 8 | static_cast<unsigned char>(out[at + 1])) + 1;
        out[at] = static_cast<char>(length >> 8);
        out[at + 1] = static_cast<char>(length & 0xFF);
    }
    return out;
}

// Distinct well-formed certificates: the signer's with another last serial octet.
std::string CertificateVariant(unsigned n)
{
    std::string der = Pki().signerDer;
    // 30 82 L L 30 82 L L A0 03 02 01 02 02 <length> <serial>
    const std::size_t serialLength = static_cast<unsigned char>(der[14]);
    // Only the low octet of n is written, so the values 0 to 32 used in ErrorTexts give 33
    // different certificates.
    der[15 + serialLength - 1] = static_cast<char>(n);
    return der;
}

// Builds one attribute per dotted OID. Each attribute has a single value, the UTF8String "x",
// which encodes as 0C 01 78 in ExtraAttributesFollowInTheirOrder.
asn1_cv::pkcs6::Attributes AttributesOfTypes(const std::vector<std::string>& types)
{
    asn1_cv::pkcs6::Attributes attributes;
    // GetComponent indexes into a list that must already have its size.
    attributes.SetNumComponents(static_cast<unsigned>(types.size()));
    for (unsigned i = 0; i < types.size(); ++i) {
        asn1_cv::pkcs6::Attribute& attribute = attributes.GetComponent(i);
        attribute.type.value = asn1_cv::StringToOid(types[i]);
        attribute.values.SetNumComponents(1);
        attribute.values.GetComponent(0).value = asn1_cv::EncodeUtf8String(asn1_cv::byte_buffer("x"));
    }
    return attributes;
}

} // namespace

// A renewal-shaped ContentInfo passes OpenSSL's verification, and the content comes back unchanged,
// for every digest; one changed signature octet makes it fail.
TEST(CmsSignedDataTest, OpensslVerifiesTheSignedDataOfEverySignatureType)
{
    for (P7SignatureType type : {SHA1_RSA, SHA224_RSA, SHA256_RSA, SHA384_RSA, SHA512_RSA}) {
        SCOPED_TRACE(type);
        const std::string contentInfo = SignedContentInfo(Term, type);
        // The same file name is reused each iteration, so the .out read right after belongs to
        // this type.
        const CliResult verified = VerifyWithOpenssl(contentInfo, "typed");
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_EQ(ReadFile(Pki().folder + "/typed.p7.out"), Term);

        std::string broken = contentInfo;
        // Flipping bit 0x40 of the final octet changes the signature value, not its length or the
        // structure.
        broken[broken.size() - 1] ^= 0x40; // the signature is the last element
        EXPECT_NE(VerifyWithOpenssl(broken, "broken").status, 0);
    }
}

// ContentInfo { id-signedData, [0] SignedData { 1, {SHA-256}, {id-data, [0] term}, [0] {cert},
// {SignerInfo} } } with the messageDigest of the term as openssl computes it.
TEST(CmsSignedDataTest, RenewalShapedStructure)
{
    const std::string contentInfo = SignedContentInfo(Term, SHA256_RSA);
    // The ContentInfo SEQUENCE holds exactly the contentType OID and the explicit [0] wrapper.
    const std::vector<std::string> top = DerPieces::Elements(DerPieces::Contents(contentInfo));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(Hex(top[0]), IdSignedData);
    // Contents(top[1]) removes the [0] wrapper, leaving the SignedData SEQUENCE that
    // SignedDataElements opens.
    const std::vector<std::string> signedData = SignedDataElements(DerPieces::Contents(top[1]));
    // Five elements, because the certificates field is present once a certificate has been added.
    ASSERT_EQ(signedData.size(), 5u);
    EXPECT_EQ(Hex(signedData[0]), "02 01 01");
    EXPECT_EQ(Hex(signedData[1]), "31 0F 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00");
    // Worked lengths: the OCTET STRING header takes 2 octets, so [0] holds size + 2. Adding the
    // [0] header (2) and the 11-octet OID gives size + 15 for the SEQUENCE.
    EXPECT_EQ(signedData[2], Bytes("30 " + Hex(std::string(1, static_cast<char>(Term.size() + 15))) + " " +
                                   IdData + " A0 " + Hex(std::string(1, static_cast<char>(Term.size() + 2))) +
                                   " 04 " + Hex(std::string(1, static_cast<char>(Term.size())))) +
                                 Term);
    // The certificates field is an implicit [0] holding the certificate octets unchanged.
    EXPECT_EQ(signedData[3], DerPieces::Tlv(0xA0, Pki().signerDer));

    const std::vector<std::string> signerInfos = DerPieces::Elements(DerPieces::Contents(signedData[4]));
    ASSERT_EQ(signerInfos.size(), 1u);
    const std::vector<std::string> signer = DerPieces::Elements(DerPieces::Contents(signerInfos[0]));
    // version, issuerAndSerialNumber, digestAlgorithm, [0] signedAttrs, signatureAlgorithm,
    // signature. Elements 3 and 5 are checked only by tag, because their contents vary or are
    // checked below.
    ASSERT_EQ(signer.size(), 6u);
    EXPECT_EQ(Hex(signer[0]), "02 01 01");
    EXPECT_EQ(Hex(signer[2]), "30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00");
    EXPECT_EQ(static_cast<unsigned char>(signer[3][0]), 0xA0);
    EXPECT_EQ(Hex(signer[4]), "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    EXPECT_EQ(static_cast<unsigned char>(signer[5][0]), 0x04);

    // issuerAndSerialNumber: the certificate's issuer Name and serial INTEGER, octet for octet.
    const std::vector<std::string> certificate = DerPieces::Elements(DerPieces::Contents(Pki().signerDer));
    const std::vector<std::string> tbs = DerPieces::Elements(DerPieces::Contents(certificate[0]));
    // In the TBS, index 0 is the [0] version, 1 the serial and 3 the issuer. The SignerInfo needs
    // issuer first, then serial.
    EXPECT_EQ(signer[1], DerPieces::Tlv(0x30, tbs[3] + tbs[1]));
    // Guards the test's premise: this serial has a leading 00 that must not be trimmed when it is
    // copied.
    EXPECT_EQ(static_cast<unsigned char>(tbs[1][2]), 0x00) << "the serial should carry a leading 00";

    // The signed attributes: contentType id-data, then messageDigest = SHA-256 of the term.
    WriteFile(Pki().folder + "/term.bin", Term);
    // With -binary the output is the raw 32-octet digest, which Hex() turns into the expected
    // tail.
    const CliResult digest = RunOpenssl({"dgst", "-sha256", "-binary", Pki().folder + "/term.bin"});
    const std::vector<std::string> attributes = DerPieces::Elements(DerPieces::Contents(signer[3]));
    ASSERT_EQ(attributes.size(), 2u);
    // The contentType attribute comes first and messageDigest second, as the test's own comment
    // describes.
    EXPECT_EQ(Hex(attributes[0]), "30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B " + IdData);
    EXPECT_EQ(Hex(attributes[1]), "30 2F 06 09 2A 86 48 86 F7 0D 01 09 04 31 22 04 20 " + Hex(digest.output));
}

// What a signer signs is the signed-attribute SET under its universal tag: the same octets as in
// the SignerInfo, where the set stands under [0].
TEST(CmsSignedDataTest, DataToSignIsTheAttributeSetWithItsSetTag)
{
    P7::P7Data data(Term, false);
    P7::P7SignedData signedData(&data);
    P7SignerInfo signer(SHA256_RSA, signedData, asn1_cv::pkcs6::Attributes());
    const std::string toSign = signedData.GetDataToSign(signer);
    // GetDataToSign returns exactly the signer's encoded attribute SET.
    EXPECT_EQ(toSign, signer.GetSignedAttributes());
    ASSERT_FALSE(toSign.empty());
    EXPECT_EQ(static_cast<unsigned char>(toSign[0]), 0x31);
    EXPECT_TRUE(signer.UsesSignedAttributes());

    signer.SetSignature(Pki().signerDer, "sig");
    signedData.AddSignerInfo(signer);
    const std::string content = signedData.GetContent();
    std::string underContextTag = toSign;
    // Only the tag differs: the same length and contents appear under the [0] tag inside the
    // SignerInfo.
    underContextTag[0] = static_cast<char>(0xA0);
    EXPECT_NE(content.find(underContextTag), std::string::npos);
    // Each call encodes afresh and gives the same octets.
    EXPECT_EQ(signedData.GetContentInfo(), signedData.GetContentInfo());
}

// The structure cases: empty lists, digest lists, duplicates, detached, nested and empty data.
TEST(CmsSignedDataTest, StructureTable)
{
    // No signer: digestAlgorithms and signerInfos are empty sets, no certificates.
    {
        P7::P7Data data("abc", false);
        P7::P7SignedData signedData(&data);
        // Four elements, because the certificates field is left out when no certificate was added.
        const std::vector<std::string> elements = SignedDataElements(signedData.GetContent());
        ASSERT_EQ(elements.size(), 4u);
        EXPECT_EQ(Hex(elements[1]), "31 00");
        // The encapsulated element is the data's own ContentInfo, octet for octet.
        EXPECT_EQ(elements[2], data.GetContentInfo());
        EXPECT_EQ(Hex(elements[3]), "31 00");
    }
    // Signers of types 2 and 0, then another of type 2: SHA-256 first, SHA-1 second, no repeat.
    {
        P7::P7Data data("abc", false);
        P7::P7SignedData signedData(&data);
        // Digest algorithms keep the order of first appearance. The SHA-256 identifier (15 octets)
        // plus the SHA-1 identifier (11 octets) gives the 0x1A set length.
        for (P7SignatureType type : {SHA256_RSA, SHA1_RSA, SHA256_RSA}) {
            P7SignerInfo signer(type, signedData, asn1_cv::pkcs6::Attributes());
            signer.SetSignature(Pki().signerDer, "s");
            signedData.AddSignerInfo(signer);
        }
        const std::vector<std::string> elements = SignedDataElements(signedData.GetContent());
        EXPECT_EQ(Hex(elements[1]),
                  "31 1A 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 30 09 06 05 2B 0E 03 02 1A 05 00");
        // Only the digest list drops duplicates: all three signers are kept.
        EXPECT_EQ(DerPieces::Elements(DerPieces::Contents(elements[3])).size(), 3u);
    }
    // The same certificate twice, also once with padding behind it, is carried once.
    {
        P7::P7Data data("abc", false);
        P7::P7SignedData signedData(&data);
        signedData.AddCertificate(Pki().signerDer);
        // A copy followed by zero octets counts as the same certificate and adds nothing.
        signedData.AddCertificate(Pki().signerDer + std::string(4, '\0'));
        signedData.AddCertificate(Pki().otherDer);
        signedData.AddCertificate(Pki().signerDer);
        const std::vector<std::string> elements = SignedDataElements(signedData.GetContent());
        ASSERT_EQ(elements.size(), 5u);
        // Certificates appear in order of first addition: the signer's, then the other.
        EXPECT_EQ(elements[3], DerPieces::Tlv(0xA0, Pki().signerDer + Pki().otherDer));
    }
    // Detached: SEQUENCE { id-data } alone, version 1, and the digest still covers the content.
    {
        P7::P7Data data(Term, true);
        // A detached P7Data holds no [0] content: only the 11-octet OID, hence length 0B.
        EXPECT_EQ(Hex(data.GetContentInfo()), "30 0B " + IdData);
        const std::string contentInfo =
            SignedContentInfo(Term, SHA256_RSA, asn1_cv::pkcs6::Attributes(), true);
        const std::string signedDataDer =
            DerPieces::Contents(DerPieces::Elements(DerPieces::Contents(contentInfo))[1]);
        // Detaching does not change the version, which stays 1.
        EXPECT_EQ(Hex(SignedDataElements(signedDataDer)[0]), "02 01 01");
        WriteFile(Pki().folder + "/detached.bin", Term);
        const CliResult verified =
            VerifyWithOpenssl(contentInfo, "detached", {"-content", Pki().folder + "/detached.bin"});
        EXPECT_EQ(verified.status, 0) << verified.output;
        // Without -content openssl has nothing to check the digest against, so verification fails.
        EXPECT_NE(VerifyWithOpenssl(contentInfo, "detached-without-content").status, 0);
    }
    // Nested: version 3, and the signer's contentType is id-signedData.
    {
        P7::P7Data data("abc", false);
        P7::P7SignedData inner(&data);
        // The outer signed data wraps the inner one, whose ContentInfo becomes the encapsulated
        // element.
        P7::P7SignedData outer(&inner);
        EXPECT_EQ(outer.GetInnerContent(), &inner);
        P7SignerInfo signer(SHA256_RSA, outer, asn1_cv::pkcs6::Attributes());
        signer.SetSignature(Pki().signerDer, "s");
        outer.AddSignerInfo(signer);
        const std::vector<std::string> elements = SignedDataElements(outer.GetContent());
        EXPECT_EQ(Hex(elements[0]), "02 01 03");
        EXPECT_EQ(elements[2], inner.GetContentInfo());
        // The contentType attribute value is a SET holding the 11-octet id-signedData TLV.
        EXPECT_NE(Hex(signer.GetSignedAttributes()).find("31 0B " + IdSignedData), std::string::npos);
    }
    // Empty content: an empty OCTET STRING, and the digest of no octets.
    {
        P7::P7Data data("", false);
        // Empty content still gets [0] and an OCTET STRING, with length 0.
        EXPECT_EQ(Hex(data.GetContentInfo()), "30 0F " + IdData + " A0 02 04 00");
        P7::P7SignedData signedData(&data);
        P7SignerInfo signer(SHA256_RSA, signedData, asn1_cv::pkcs6::Attributes());
        // The messageDigest value is the 32-octet SHA-256 of no octets, under its OCTET STRING
        // header 04 20.
        EXPECT_NE(
            Hex(signer.GetSignedAttributes())
                .find("04 20 E3 B0 C4 42 98 FC 1C 14 9A FB F4 C8 99 6F B9 24 27 AE 41 E4 64 9B 93 4C A4 95 "
                      "99 1B 78 52 B8 55"),
            std::string::npos);
    }
    // The inner content is copied at construction: later changes do not reach the signed data.
    {
        auto data = std::make_unique<P7::P7Data>("before", false);
        P7::P7SignedData signedData(data.get());
        // EncapsulatedContent returns the raw content octets, and EncapsulatedContentType returns
        // the dotted form of id-data.
        EXPECT_EQ(signedData.EncapsulatedContent(), "before");
        EXPECT_EQ(signedData.EncapsulatedContentType(), "1.2.840.113549.1.7.1");
        EXPECT_EQ(SignedDataElements(signedData.GetContent())[2],
                  P7::P7Data("before", false).GetContentInfo());
    }
}

// Extra attributes follow contentType and messageDigest in the caller's order, copied whole.
TEST(CmsSignedDataTest, ExtraAttributesFollowInTheirOrder)
{
    P7::P7Data data("abc", false);
    P7::P7SignedData signedData(&data);
    const asn1_cv::pkcs6::Attributes extra =
        AttributesOfTypes({"1.2.3.4", "1.2.840.113549.1.9.5", "2.5.4.3"});
    P7SignerInfo signer(SHA1_RSA, signedData, extra);
    const std::vector<std::string> attributes =
        DerPieces::Elements(DerPieces::Contents(signer.GetSignedAttributes()));
    ASSERT_EQ(attributes.size(), 5u);
    // Worked length: the OID TLV is 5 octets and the SET holding 0C 01 78 is 5 more, giving 0A.
    EXPECT_EQ(Hex(attributes[2]), "30 0A 06 03 2A 03 04 31 03 0C 01 78");
    EXPECT_EQ(Hex(attributes[3]), "30 10 06 09 2A 86 48 86 F7 0D 01 09 05 31 03 0C 01 78");
    EXPECT_EQ(Hex(attributes[4]), "30 0A 06 03 55 04 03 31 03 0C 01 78");
}

// A signer is copied into the list: one added before its signature was set stays unsigned.
TEST(CmsSignedDataTest, AddedSignerIsASnapshot)
{
    P7::P7Data data("abc", false);
    P7::P7SignedData signedData(&data);
    P7SignerInfo signer(SHA256_RSA, signedData, asn1_cv::pkcs6::Attributes());
    // The copy is stored now, without a signature. The SetSignature below reaches only the local
    // signer.
    signedData.AddSignerInfo(signer);
    signer.SetSignature(Pki().signerDer, "s");
    try {
        signedData.GetContentInfo();
        ADD_FAILURE() << "encoded an unsigned signer";
    } catch (const std::runtime_error& e) {
        // Each layer wraps the inner message as "Outer() : Exception: inner".
        EXPECT_STREQ(e.what(), "P7SignedData::DoGetContent() : Exception: P7SignerInfo::GetSignerInfo() : "
                               "Exception: No signature set");
    }
}

// A certificate whose octets the library would write back differently is refused by AddCertificate
// and SetSignature, which leave everything as it was; padding after the certificate is ignored.
TEST(CmsSignedDataTest, CertificatesAreCarriedAsTheSignerSentThem)
{
    const std::string longForm = WithLongFormVersionLength(Pki().signerDer);
    // OpenSSL reads the long-form copy as the same certificate: only a strict reader tells.
    WriteFile(Pki().folder + "/long.der", longForm);
    // Status 0 shows that openssl parses the long-form copy.
    EXPECT_EQ(RunOpenssl({"x509", "-inform", "DER", "-in", Pki().folder + "/long.der", "-noout"}).status, 0);

    P7::P7Data data(Term, false);
    P7::P7SignedData signedData(&data);
    // A snapshot of the content, used to show that refused calls change nothing.
    const std::string before = signedData.GetContent();
    const std::string refused = "Certificate is not in DER: its re-encoding differs";
    // The last ten octets are cut off, which gives the same refusal text as the long-form copy in
    // the loop.
    const std::string cutShort = Pki().signerDer.substr(0, Pki().signerDer.size() - 10);
    for (const std::string& bad : {longForm, cutShort}) {
        try {
            signedData.AddCertificate(bad);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "P7SignedData::AddCertificate() : Exception: " + refused);
        }
    }
    try {
        // Text that is not DER at all fails earlier, in decoding, with a different message.
        signedData.AddCertificate("no certificate");
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "P7SignedData::AddCertificate() : Exception: asn1_cv::DecodeDer() : "
                                         "Decoding failed");
    }
    EXPECT_EQ(signedData.GetContent(), before);

    P7SignerInfo signer(SHA256_RSA, signedData, asn1_cv::pkcs6::Attributes());
    try {
        signer.SetSignature(longForm, "s");
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "P7SignerInfo::SetSignature() : Exception: " + refused);
    }
    asn1_cv::pkcs7::SignerInfo target;
    // GetSignerInfo still throws, which shows that the refused SetSignature stored nothing.
    EXPECT_THROW(signer.GetSignerInfo(target), std::runtime_error) << "the refused call set a signature";

    // A token's padded certificate value is taken; the output carries the certificate alone and
    // verifies.
    const std::string padded = Pki().signerDer + std::string(7, '\0');
    // The signature covers the data to sign, which does not depend on the certificate argument.
    signer.SetSignature(padded, SignWithKey(Pki().signerKey, EVP_sha256(), signedData.GetDataToSign(signer)));
    signedData.AddSignerInfo(signer);
    signedData.AddCertificate(padded);
    const std::string contentInfo = signedData.GetContentInfo();
    const std::string signedDataDer =
        DerPieces::Contents(DerPieces::Elements(DerPieces::Contents(contentInfo))[1]);
    // Seven zero octets follow the certificate, and the output carries the certificate without
    // them.
    EXPECT_EQ(SignedDataElements(signedDataDer)[3], DerPieces::Tlv(0xA0, Pki().signerDer));
    const CliResult verified = VerifyWithOpenssl(contentInfo, "padded");
    EXPECT_EQ(verified.status, 0) << verified.output;
}

// Every failure text, wrapped by the operation that failed.
TEST(CmsSignedDataTest, ErrorTexts)
{
    const std::string init = "P7SignerInfo::Init() : Exception: ";
    const std::string content = "P7SignedData::DoGetContent() : Exception: ";
    const std::string tooMany = "asn1_cv::_set_of<>::SetNumComponents() - Too many components";
    const std::string contentType = "1.2.840.113549.1.9.3";
    const std::string messageDigest = "1.2.840.113549.1.9.4";
    // Thirty extras plus contentType and messageDigest make 32 attributes, which is accepted.
    // Thirty-one extras make 33, which exceeds the set limit.
    const std::vector<std::string> thirty(30, "1.2.3.4");
    const std::vector<std::string> thirtyOne(31, "1.2.3.4");

    struct Row
    {
        const char* name;
        std::function<void()> call;
        // A row with empty text must run without throwing; any other row must throw exactly that
        // text.
        std::string text; // empty: must succeed
    };
    // The types are captured by value, so each row owns its list. The type is an int so that
    // out-of-range values such as 6 and -1 can be cast in.
    const auto signerWith = [](std::vector<std::string> types, int type = SHA256_RSA) {
        return [types, type] {
            P7::P7Data data("abc", false);
            P7::P7SignedData signedData(&data);
            P7SignerInfo signer(static_cast<P7SignatureType>(type), signedData, AttributesOfTypes(types));
        };
    };
    // Certificates must differ, or duplicates would be dropped before reaching 33. The same signer
    // is added repeatedly, since signers are not deduplicated.
    const auto contentWith = [](unsigned certificates, unsigned signers) {
        return [certificates, signers] {
            P7::P7Data data("abc", false);
            P7::P7SignedData signedData(&data);
            for (unsigned i = 0; i < certificates; ++i)
                signedData.AddCertificate(CertificateVariant(i));
            P7SignerInfo signer(SHA1_RSA, signedData, asn1_cv::pkcs6::Attributes());
            signer.SetSignature(Pki().signerDer, "s");
            for (unsigned i = 0; i < signers; ++i)
                signedData.AddSignerInfo(signer);
            signedData.GetContentInfo();
        };
    };

    const std::vector<Row> rows = {
        {"30 extra attributes", signerWith(thirty), ""},
        {"31 extra attributes", signerWith(thirtyOne), init + tooMany},
        {"contentType first", signerWith({contentType, "1.2.3"}), init + "Invalid attribute"},
        {"messageDigest second", signerWith({"1.2.3", messageDigest}), init + "Invalid attribute"},
        {"contentType last", signerWith({"1.2.3", "1.2.4", contentType}), init + "Invalid attribute"},
        {"an attribute without a type",
         [] {
             P7::P7Data data("abc", false);
             asn1_cv::pkcs6::Attributes extra;
             extra.SetNumComponents(1);
             // The signer is built straight from the P7Data, with one default-constructed
             // attribute that has no type set.
             P7SignerInfo signer(SHA256_RSA, data, extra);
         },
         init + "Invalid attribute"},
        {"signature type 6", signerWith({}, 6), init + "Invalid signature type"},
        {"signature type -1", signerWith({}, -1), init + "Invalid signature type"},
        {"32 certificates and 32 signers", contentWith(32, 32), ""},
        {"33rd certificate", contentWith(33, 1), content + tooMany},
        {"33rd signer", contentWith(1, 33), content + tooMany},
        {"a signer without signature",
         [] {
             P7::P7Data data("abc", false);
             P7::P7SignedData signedData(&data);
             signedData.AddSignerInfo(P7SignerInfo(SHA256_RSA, signedData, asn1_cv::pkcs6::Attributes()));
             signedData.GetContent();
         },
         content + "P7SignerInfo::GetSignerInfo() : Exception: No signature set"},
        {"signature on a no-signature signer",
         [] {
             P7::P7Data data("abc", false);
             P7SignerInfo signer(CMC_SHA1_NOSIGNATURE, data, asn1_cv::pkcs6::Attributes());
             signer.SetSignature(Pki().signerDer, "s");
         },
         "P7SignerInfo::SetSignature() : Exception: Invalid signature type, cannot be CMC_SHA1_NOSIGNATURE"},
        {"signer certificate that is no certificate",
         [] {
             P7::P7Data data("abc", false);
             P7SignerInfo signer(SHA256_RSA, data, asn1_cv::pkcs6::Attributes());
             // A short SEQUENCE that does not decode as a certificate.
             signer.SetSignature("\x30\x03\x02\x01\x01", "s");
         },
         "P7SignerInfo::SetSignature() : Exception: asn1_cv::DecodeDer() : Decoding failed"},
        {"no inner content", [] { P7::P7SignedData signedData(nullptr); },
         "P7SignedData::P7SignedData() : No inner content"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            // A row that should throw but succeeds fails here, because its text is not empty.
            EXPECT_EQ(row.text, "") << "accepted";
        } catch (const std::runtime_error& e) {
            // A success row that throws also fails here, because its empty text cannot match the
            // message.
            EXPECT_EQ(std::string(e.what()), row.text);
        }
    }
}

// The no-signature type digests with SHA-1 and keeps the digest as its signature; it can never be
// signed, and without issuer and serial it is never written.
TEST(CmsSignedDataTest, NoSignatureSignerIsNeverComplete)
{
    P7::P7Data data("abc", false);
    P7::P7SignedData signedData(&data);
    P7SignerInfo signer(CMC_SHA1_NOSIGNATURE, signedData, asn1_cv::pkcs6::Attributes());
    // The digest algorithm is returned as the OID content octets, without the tag and length.
    EXPECT_EQ(Hex(signer.GetDigestAlgorithm()), "2B 0E 03 02 1A");
    const std::string attributes = signer.GetSignedAttributes();
    EXPECT_THROW(signer.SetSignature(Pki().signerDer, "s"), std::runtime_error);
    // The refused SetSignature leaves the signed attributes as they were.
    EXPECT_EQ(signer.GetSignedAttributes(), attributes);
    signedData.AddSignerInfo(signer);
    // Without issuer and serial the signer cannot be encoded, so building the content throws.
    EXPECT_THROW(signedData.GetContentInfo(), std::runtime_error);
}

TEST(CmsSignedDataTest, TlvHelpers)
{
    // A dotted string and raw OID content octets give the same TLV.
    EXPECT_EQ(Hex(asn1_cv::EncodeOid(asn1_cv::StringToOid("1.2.3")).toString()), "06 02 2A 03");
    EXPECT_EQ(Hex(asn1_cv::EncodeOid("\x2A\x03").toString()), "06 02 2A 03");
    EXPECT_EQ(Hex(asn1_cv::EncodeSequence(asn1_cv::byte_buffer("ab")).toString()), "30 02 61 62");
    EXPECT_EQ(Hex(asn1_cv::EncodeIa5String("http://x").toString()), "16 08 68 74 74 70 3A 2F 2F 78");
    // A length of 200 (0xC8) is above 127, so it takes the long form 81 followed by one octet.
    EXPECT_EQ(
        Hex(asn1_cv::EncodeSequence(asn1_cv::byte_buffer(std::string(200, 'a'))).toString().substr(0, 3)),
        "30 81 C8");
}

// The CMS types read what openssl writes (a CAdES signature with its own attributes) and write it
// back octet for octet.
TEST(CmsSignedDataTest, TypesReadAndWriteBackOpensslSignedData)
{
    WriteFile(Pki().folder + "/in.txt", Term);
    // openssl signs with its own CAdES attributes, and -certfile adds the CA, so two certificates
    // are carried.
    const CliResult signedByOpenssl =
        RunOpenssl({"cms", "-sign", "-binary", "-cades", "-md", "sha256", "-nodetach", "-in",
                    Pki().folder + "/in.txt", "-signer", Pki().signerPem, "-inkey", Pki().signerKey,
                    "-certfile", Pki().caPem, "-outform", "DER", "-out", Pki().folder + "/openssl.p7"});
    ASSERT_EQ(signedByOpenssl.status, 0) << signedByOpenssl.output;
    const std::string contentInfo = ReadFile(Pki().folder + "/openssl.p7");
    const std::string signedDataDer =
        DerPieces::Contents(DerPieces::Elements(DerPieces::Contents(contentInfo))[1]);

    asn1_cv::pkcs7::SignedData signedData;
    // The decode goes straight to SignedData, because the ContentInfo and [0] layers were stripped
    // above.
    asn1_cv::DecodeDer(asn1_cv::byte_buffer(signedDataDer), signedData, 0);
    EXPECT_EQ(signedData.certificates.GetNumComponents(), 2u);
    ASSERT_EQ(signedData.signerInfos.GetNumComponents(), 1u);
    // At least four signed attributes: CAdES signing adds its own to contentType and
    // messageDigest.
    EXPECT_GE(signedData.signerInfos.GetComponent(0).signedAttrs.GetNumComponents(), 4u);
    const std::string encoded = asn1_cv::EncodeDer(signedData, 0).toString();
    // Re-encoding must reproduce the input exactly. FirstDifference shows where it first departs.
    EXPECT_EQ(encoded, signedDataDer) << FirstDifference(signedDataDer, encoded);
}
