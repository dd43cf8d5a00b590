/*
 * Builds one CMS SignerInfo in two phases, for a signer whose private key is used elsewhere. The
 * constructor hashes the content with the algorithm the signature type names and fills the signed
 * attributes: contentType, then messageDigest, then the caller's extras. GetSignedAttributes gives
 * the DER the caller signs. SetSignature then stores the signature with the issuer and serial
 * number from the signer's certificate. GetSignerInfo copies all of this into a pkcs7 SignerInfo
 * and refuses to run until SetSignature has succeeded.
 */
#include "crypto/cms/P7SignerInfo.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/OSSLHash.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/cms/CertificateDer.h"
#include "crypto/cms/CmsTlvHelpers.h"
#include "crypto/cms/ExceptionWrap.h"
#include "crypto/cms/P7Base.h"
#include "crypto/cms/P7SignedData.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

using asn1_cv::byte_buffer;
namespace oid = asn1_cv::oid;

// The check relies on the enum values running contiguously from SHA1_RSA to CMC_SHA1_NOSIGNATURE.
// Any value outside that range is rejected before anything is hashed.
bool KnownType(P7SignatureType type)
{
    return type >= SHA1_RSA && type <= CMC_SHA1_NOSIGNATURE;
}

const EVP_MD* DigestOf(P7SignatureType type)
{
    // SHA1_RSA and CMC_SHA1_NOSIGNATURE both fall to the default, SHA-1. This must name the same
    // algorithm as GetDigestAlgorithm, or the messageDigest attribute would not match the
    // digestAlgorithm a verifier reads.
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

// The octets a signer digests: for a signed data its copy of the encapsulated content (without any
// header), for data the data itself.
std::string ContentOctets(const P7::P7Base& content)
{
    if (const auto* signedData = dynamic_cast<const P7::P7SignedData*>(&content))
        return signedData->EncapsulatedContent();
    return content.GetContent();
}

} // namespace

P7SignerInfo::P7SignerInfo(P7SignatureType type, const P7::P7Base& content,
                           const asn1_cv::pkcs6::Attributes& extraAttributes)
    : type_(type)
{
    // All hashing and attribute building happen here, so an invalid type or attribute makes the
    // constructor throw and no signer exists.
    Init(content, extraAttributes);
}

void P7SignerInfo::Init(const P7::P7Base& content, const asn1_cv::pkcs6::Attributes& extraAttributes)
{
    cmsdetail::RunWrapped("P7SignerInfo::Init() : ", [&] {
        const unsigned extraCount = extraAttributes.GetNumComponents();
        if (!KnownType(type_))
            throw std::runtime_error("Invalid signature type");

        // The content is hashed in a single call. Final returns the raw digest octets, for example
        // 32 of them for SHA256_RSA.
        OSSLHash hash(DigestOf(type_), ContentOctets(content));
        const std::string digest = hash.Final();

        // There are two slots for the builder's own attributes, followed by the extras. With 3
        // extras this gives 5 components: indexes 0 and 1 are the builder's, and 2 to 4 hold the
        // extras in their given order.
        signedAttributes_.SetNumComponents(extraCount + 2);

        asn1_cv::pkcs6::Attribute& contentTypeAttribute = signedAttributes_.GetComponent(0);
        contentTypeAttribute.type.value = asn1_cv::StringToOid(oid::contentType);
        contentTypeAttribute.values.SetNumComponents(1);
        // The type comes from the inner content, not from the signed-data wrapper, because
        // contentType must name what was digested.
        contentTypeAttribute.values.GetComponent(0).value =
            asn1_cv::EncodeOid(asn1_cv::StringToOid(content.GetInnerContent()->GetContentType()));

        asn1_cv::pkcs6::Attribute& digestAttribute = signedAttributes_.GetComponent(1);
        digestAttribute.type.value = asn1_cv::StringToOid(oid::messageDigest);
        digestAttribute.values.SetNumComponents(1);
        // The messageDigest value is the raw digest wrapped as an OCTET STRING.
        digestAttribute.values.GetComponent(0).value = asn1_cv::EncodeOctetString(byte_buffer(digest));

        // The builder owns contentType and messageDigest: a second one of either would let the
        // signed attributes say two different things about the content.
        for (unsigned i = 0; i < extraCount; ++i) {
            const asn1_cv::pkcs6::Attribute& extra = extraAttributes.GetComponent(i);
            const byte_buffer* type = extra.type.value.get();
            // An extra with no type OID cannot be checked against the reserved types, so it is
            // rejected.
            if (type == nullptr)
                throw std::runtime_error("Invalid attribute");
            const std::string text = asn1_cv::OidToString(*type);
            if (text == oid::contentType || text == oid::messageDigest)
                throw std::runtime_error("Invalid attribute");
            signedAttributes_.GetComponent(i + 2) = extra;
        }

        // For the no-signature type, the digest itself stands as the signature value. SetSignature
        // refuses this type.
        if (type_ == CMC_SHA1_NOSIGNATURE)
            signature_ = digest;
    });
}

void P7SignerInfo::SetSignature(const std::string& certificateDer, const std::string& signature)
{
    cmsdetail::RunWrapped("P7SignerInfo::SetSignature() : ", [&] {
        if (type_ == CMC_SHA1_NOSIGNATURE)
            throw std::runtime_error("Invalid signature type, cannot be CMC_SHA1_NOSIGNATURE");

        // The certificate is decoded into locals first and the members are assigned only after
        // decoding succeeds. This is what leaves the signer unchanged when decoding throws.
        asn1_cv::pkcs6::Certificate certificate;
        cmsdetail::DecodeCertificateDer(certificateDer, certificate);

        asn1_cv::pkcs7::IssuerAndSerialNumber issuerAndSerial;
        issuerAndSerial.issuer = certificate.tbsCertificate.issuer;
        issuerAndSerial.serialNumber = certificate.tbsCertificate.serialNumber;

        issuerAndSerial_ = issuerAndSerial;
        signature_ = signature;
        signatureSet_ = true;
    });
}

std::string P7SignerInfo::GetSignedAttributes() const
{
    // These are the same signedAttributes_ that GetSignerInfo copies into signedAttrs, so a
    // signature over these octets matches the SignerInfo.
    return cmsdetail::RunWrapped("P7SignerInfo::GetSignedAttributes() : ",
                                 [&] { return asn1_cv::EncodeDer(signedAttributes_, 0).toString(); });
}

void P7SignerInfo::GetSignerInfo(asn1_cv::pkcs7::SignerInfo& target) const
{
    cmsdetail::RunWrapped("P7SignerInfo::GetSignerInfo() : ", [&] {
        if (!signatureSet_)
            throw std::runtime_error("No signature set");
        // Version 1 goes with a signer identified by issuerAndSerialNumber, which is the
        // identifier chosen below.
        target.version.value = asn1_cv::IntegerContents(1);
        target.sid.issuerAndSerialNumber = issuerAndSerial_;
        // Setting selected picks this alternative of the sid CHOICE.
        target.sid.issuerAndSerialNumber.selected = true;
        if (useSignedAttributes_)
            target.signedAttrs = signedAttributes_;
        target.digestAlgorithm.algorithm.value = byte_buffer(GetDigestAlgorithm());
        // Both algorithm identifiers carry NULL parameters.
        target.digestAlgorithm.parameters.value = asn1_cv::EncodeNull();
        target.signatureAlgorithm.algorithm.value = byte_buffer(GetSignatureAlgorithm());
        target.signatureAlgorithm.parameters.value = asn1_cv::EncodeNull();
        target.signature.value = byte_buffer(signature_);
    });
}

// Returns the OID's contents octets. This method is not run through RunWrapped, so its error text
// has no method prefix.
std::string P7SignerInfo::GetDigestAlgorithm() const
{
    switch (type_) {
    case SHA1_RSA:
    case CMC_SHA1_NOSIGNATURE:
        return oid::sha1.ToString();
    case SHA224_RSA:
        return oid::sha224.ToString();
    case SHA256_RSA:
        return oid::sha256.ToString();
    case SHA384_RSA:
        return oid::sha384.ToString();
    case SHA512_RSA:
        return oid::sha512.ToString();
    }
    // This is reached only for a type value that no case names.
    throw std::runtime_error("Unknown signature type");
}

std::string P7SignerInfo::GetSignatureAlgorithm() const
{
    switch (type_) {
    case SHA1_RSA:
        return oid::sha1WithRSAEncryption.ToString();
    case SHA224_RSA:
        return oid::sha224WithRSAEncryption.ToString();
    case SHA256_RSA:
        return oid::sha256WithRSAEncryption.ToString();
    case SHA384_RSA:
        return oid::sha384WithRSAEncryption.ToString();
    case SHA512_RSA:
        return oid::sha512WithRSAEncryption.ToString();
    case CMC_SHA1_NOSIGNATURE:
        // Unlike the other cases, this OID is converted from its string form.
        return asn1_cv::StringToOid(oid::idAlgNoSignature).toString();
    }
    throw std::runtime_error("Unknown signature type");
}
