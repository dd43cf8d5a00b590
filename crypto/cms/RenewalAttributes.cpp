/*
 * Builds the two CAdES signed attributes of a renewal signature for the signer's certificate.
 * buildP7 reads the signature policy and opens the certificate. It decodes the certificate's DER
 * and encodes signingCertificateV2, then signaturePolicyId, each through a helper that returns
 * false when DER encoding fails. Any failure is logged and ends in an empty Attributes, which the
 * caller takes to mean failure. Only std::runtime_error is caught here, so any other exception
 * reaches the caller.
 */
#include "crypto/cms/RenewalAttributes.h"

#include "crypto/CertificateFormat.h"
#include "crypto/QCertificate.h"
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/DerEncoder.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/X509Certificate.h"
#include "crypto/cms/CmsOidConstants.h"
#include "crypto/cms/SignaturePolicy.h"
#include "crypto/cms/cades/SIGNATUREPOLICYID.h"
#include "crypto/cms/cades/SIGNINGCERTIFICATEV2.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <stdexcept>

namespace renewal {

namespace {

using asn1_cv::byte_buffer;
namespace oid = asn1_cv::oid;

constexpr int Category = ModeExpert;

byte_buffer bufferOf(const QByteArray& bytes)
{
    // The size is cast to unsigned, which is lossless because a QByteArray size is never negative.
    return byte_buffer(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

// False leaves out unchanged.
bool encode(const asn1_cv::primitive& value, byte_buffer& out)
{
    asn1_cv::DerEncoder encoder;
    return encoder(value, out, false);
}

void setAttribute(asn1_cv::pkcs6::Attribute& attribute, const char* type, const byte_buffer& value)
{
    attribute.type.value = asn1_cv::StringToOid(type);
    // Each attribute carries exactly one value.
    attribute.values.SetNumComponents(1);
    attribute.values.GetComponent(0).value = value;
}

// The certHash and the issuer and serial are taken from the same DER that the signer's certificate
// is carried as, or a verifier finds no matching certificate.
bool signingCertificateV2(const QCertificate& certificate, asn1_cv::X509Certificate& decoded,
                          byte_buffer& out)
{
    SIGNINGCERTIFICATEV2 signingCertificate;
    ESSCERTIDV2& certId = signingCertificate.certs.certId;
    certId.hashAlgorithm.algorithm.value = oid::sha1.ToBuffer();
    // The certHash must be a digest by the algorithm that hashAlgorithm names, and the issuer and
    // serial below must come from the same certificate.
    certId.certHash.value = bufferOf(certificate.digest(1));
    certId.issuerSerial.issuer.SetNumComponents(1);
    asn1_cv::RFC2459::GeneralName& issuer = certId.issuerSerial.issuer.GetComponent(0);
    issuer.directoryName = decoded.GetIssuer();
    // Setting selected picks the directoryName alternative of the GeneralName.
    issuer.directoryName.selected = true;
    certId.issuerSerial.serialNumber = decoded.GetSerialNumber();
    signingCertificate.policies.policyInformation.policyIdentifier.value =
        asn1_cv::StringToOid(oid::signingCertificateV2);
    return encode(signingCertificate, out);
}

bool signaturePolicyId(const SignaturePolicy& policy, byte_buffer& out)
{
    SIGNATUREPOLICYID policyId;
    policyId.sigPolicyId.value = asn1_cv::StringToOid(oid::renewalSignaturePolicy);
    policyId.sigPolicyHash.hashAlgorithm.algorithm.value = oid::sha256.ToBuffer();
    // This is the 32-octet digest that SignaturePolicy::read decoded from the configuration.
    policyId.sigPolicyHash.hashValue.value = bufferOf(policy.digest);
    SIGPOLICYQUALIFIERINFO& qualifier = policyId.sigPolicyQualifiers.qualifier;
    qualifier.sigPolicyQualifierId.value = asn1_cv::StringToOid(oid::spqEtsUri);
    // The policy URL is the qualifier's value.
    qualifier.sigQualifier.value = bufferOf(policy.url);
    return encode(policyId, out);
}

} // namespace

asn1_cv::pkcs6::Attributes buildP7(const QByteArray& certificate)
{
    TRACE_NAMED_SCOPE(Category, "buildP7", "Renewal");

    SignaturePolicy policy;
    // The policy is read and checked here as well, so this function does not depend on its caller
    // having done so.
    const QString policyProblem = SignaturePolicy::read(policy);
    if (!policyProblem.isEmpty()) {
        LOG_ERROR << policyProblem;
        return {};
    }

    QCertificate signer;
    const std::uint32_t opened = signer.open(certificate, FormatCertificate);
    // A nonzero code is recorded in the trace scope's result and logged in hex.
    if (opened != 0) {
        scope.result = static_cast<int>(opened);
        LOG_ERROR << QStringLiteral("Error opening certificate (0x%1)").arg(hexCode(opened));
        return {};
    }

    try {
        // The certificate is decoded from signer.data() rather than from the input, which may be
        // PEM.
        asn1_cv::X509Certificate decoded(bufferOf(signer.data()));
        byte_buffer signingCertificate;
        byte_buffer policyId;
        // The check short-circuits: when the first attribute fails, the second is not built.
        if (!signingCertificateV2(signer, decoded, signingCertificate) ||
            !signaturePolicyId(policy, policyId))
            return {};

        asn1_cv::pkcs6::Attributes attributes;
        // The order is fixed: signingCertificateV2 at index 0, sigPolicyId at index 1.
        attributes.SetNumComponents(2);
        setAttribute(attributes.GetComponent(0), oid::signingCertificateV2, signingCertificate);
        setAttribute(attributes.GetComponent(1), oid::sigPolicyId, policyId);
        return attributes;
    } catch (const std::runtime_error& e) {
        const char* text = e.what();
        // A null or empty what() is replaced by a fixed text so the log line is never blank.
        LOG_FATAL << "Runtime Error:" << (text != nullptr && *text != '\0' ? text : "Unknown exception");
        return {};
    }
}

} // namespace renewal
