/*
 * Assembles a PKCS#10 CertificationRequest for an RSA key inside request_. The setters fill the
 * subject, an extensionRequest attribute holding a subjectAltName extension, and the
 * SubjectPublicKeyInfo. GetCertificationRequestInfo encodes the part to be signed. The caller
 * signs it elsewhere and hands the algorithm and signature to SetSignature, and
 * GetCertificationRequest encodes the whole request. The signature covers the
 * CertificationRequestInfo DER, so calling a setter after signing leaves a signature that no
 * longer matches.
 */
#include "crypto/cms/PKCS10Request.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerEncoder.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/RFC2459/SubjectAltName.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/asn1/pkcs6/Extensions.h"
#include "crypto/asn1/pkcs6/RSAPublicKey.h"
#include "crypto/cms/CmsOidConstants.h"

#include <stdexcept>

namespace certlib {

namespace {

using asn1_cv::byte_buffer;

// This prefix is shared by both error paths of SetSubjectAltName.
constexpr char SanPrefix[] = "PKCS10Request::SetSubjectAltName() : ";

// A token may pad its key components with leading 00 octets; an INTEGER must be minimal.
std::string WithoutLeadingZeros(const std::string& magnitude)
{
    // For example, "00 00 01 00 01" gives first = 2 and so "01 00 01". An all-zero input such as
    // "00 00" becomes a single 00 octet, the value zero, and an empty input stays empty.
    const std::size_t first = magnitude.find_first_not_of('\0');
    if (first == std::string::npos)
        return magnitude.empty() ? magnitude : std::string(1, '\0');
    return magnitude.substr(first);
}

byte_buffer BitStringOf(const std::string& octets)
{
    // A BIT STRING's contents begin with the count of unused bits in the last octet. That count is
    // 0 here because whole octets are carried.
    return byte_buffer(static_cast<unsigned char>(0)) + byte_buffer(octets);
}

byte_buffer Encoded(const asn1_cv::primitive& value, const char* error)
{
    asn1_cv::DerEncoder encoder;
    byte_buffer out;
    // Turns an encoder failure into std::runtime_error carrying the caller's text.
    if (!encoder(value, out, false))
        throw std::runtime_error(error);
    return out;
}

} // namespace

PKCS10Request::PKCS10Request()
{
    // Version 0 is the only CertificationRequestInfo version.
    request_.certificationRequestInfo.version.value = asn1_cv::IntegerContents(0);
}

void PKCS10Request::SetSubject(const std::vector<NameEntry>& entries)
{
    SetRDNSequence(entries, request_.certificationRequestInfo.subject.rdnSequence);
}

void PKCS10Request::SetSubjectAltName(const std::vector<NameEntry>& entries)
{
    asn1_cv::RFC2459::SubjectAltName names;
    FillSubjectAltName(entries, names);

    asn1_cv::pkcs6::Extensions extensions;
    try {
        extensions.SetNumComponents(1);
        asn1_cv::pkcs6::Extension& extension = extensions.GetComponent(0);
        extension.extnID.value = asn1_cv::oid::subjectAltName.ToBuffer();
        // extnValue holds the DER of the SubjectAltName.
        extension.extnValue.value = asn1_cv::EncodeDer(names, 0);
    } catch (const std::exception& e) {
        throw std::runtime_error(SanPrefix + std::string("Error encoding subjectAltName extension: ") +
                                 e.what());
    }

    try {
        // The extensions are encoded before the attributes are touched, so an encoding failure
        // leaves an earlier extensionRequest in place.
        const byte_buffer value = asn1_cv::EncodeDer(extensions, 0);
        asn1_cv::pkcs6::Attributes& attributes = request_.certificationRequestInfo.attributes;
        // Shrinking to zero before growing to one drops any attribute left by an earlier call.
        attributes.SetNumComponents(0);
        attributes.SetNumComponents(1);
        asn1_cv::pkcs6::Attribute& attribute = attributes.GetComponent(0);
        attribute.type.value = asn1_cv::StringToOid(asn1_cv::oid::extensionRequest);
        attribute.values.SetNumComponents(1);
        attribute.values.GetComponent(0).value = value;
    } catch (const std::exception& e) {
        throw std::runtime_error(SanPrefix + std::string("Error encoding extensions: ") + e.what());
    }
}

void PKCS10Request::SetPublicKey(const std::string& modulus, const std::string& publicExponent)
{
    constexpr char error[] = "PKCS10req::SetPublicKey : Encoding error";
    // An empty component would give the INTEGER 02 00, which no parser takes and no key has.
    if (modulus.empty() || publicExponent.empty())
        throw std::runtime_error(error);

    asn1_cv::pkcs6::RSAPublicKey key;
    // Leading 00 octets are stripped so the INTEGER is minimal, as the helper above describes.
    key.modulus.value = asn1_cv::UnsignedIntegerContents(byte_buffer(WithoutLeadingZeros(modulus)));
    key.publicExponent.value =
        asn1_cv::UnsignedIntegerContents(byte_buffer(WithoutLeadingZeros(publicExponent)));
    const byte_buffer keyDer = Encoded(key, error);

    asn1_cv::pkcs6::SubjectPublicKeyInfo& info = request_.certificationRequestInfo.subjectPKInfo;
    // rsaEncryption takes NULL parameters.
    info.algorithm.algorithm.value = asn1_cv::oid::rsaEncryption.ToBuffer();
    info.algorithm.parameters.value = asn1_cv::EncodeNull();
    // The subjectPublicKey BIT STRING wraps the DER of RSAPublicKey.
    info.subjectPublicKey.value = BitStringOf(keyDer.toString());
}

std::string PKCS10Request::GetCertificationRequestInfo() const
{
    return Encoded(request_.certificationRequestInfo,
                   "PKCS10req::GetCertificationRequestInfo : Encoding error")
        .toString();
}

void PKCS10Request::SetSignature(const std::string& algorithmOid, const std::string& signature)
{
    // The OID octets are stored as given, without any check.
    request_.signatureAlgorithm.algorithm.value = byte_buffer(algorithmOid);
    request_.signatureAlgorithm.parameters.value = asn1_cv::EncodeNull();
    request_.signature.value = BitStringOf(signature);
}

std::string PKCS10Request::GetCertificationRequest() const
{
    return Encoded(request_, "PKCS10req::GetCertificationRequest : Encoding error").toString();
}

} // namespace certlib
