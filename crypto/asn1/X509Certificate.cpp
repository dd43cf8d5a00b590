/*
 * Builds the certificate tree from DER and accepts it only when decoding succeeds and
 * EncodesBackTo confirms that the tree re-encodes to the input; each failure throws
 * std::runtime_error with its own message. The accessors return references into tbsCertificate, so
 * edits through the non-const ones change the stored certificate in place.
 */
#include "crypto/asn1/X509Certificate.h"

#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerDecoder.h"

#include <stdexcept>

namespace asn1_cv {

X509Certificate::X509Certificate(const byte_buffer& der)
{
    DerDecoder decoder;
    if (!decoder(der, certificate_, false))
        throw std::runtime_error("X509Certificate::X509Certificate() : Error decoding certificate");

    if (!EncodesBackTo(certificate_, der))
        throw std::runtime_error("X509Certificate::X509Certificate() : Error re-encoding certificate");
}

RFC2459::Name& X509Certificate::GetIssuer()
{
    return certificate_.tbsCertificate.issuer;
}

const RFC2459::Name& X509Certificate::GetIssuer() const
{
    return certificate_.tbsCertificate.issuer;
}

pkcs6::CertificateSerialNumber& X509Certificate::GetSerialNumber()
{
    return certificate_.tbsCertificate.serialNumber;
}

const pkcs6::CertificateSerialNumber& X509Certificate::GetSerialNumber() const
{
    return certificate_.tbsCertificate.serialNumber;
}

} // namespace asn1_cv
