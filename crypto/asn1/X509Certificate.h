#pragma once

#include "crypto/asn1/byte_buffer.h"
#include "crypto/asn1/pkcs6/Certificate.h"

namespace asn1_cv {

// A DER certificate read strictly: decoded, encoded again and compared, so that only input the
// library writes back byte for byte is accepted (no trailing octets, no long-form lengths, no
// name value types outside the DirectoryString alternatives). Throws std::runtime_error.
class X509Certificate
{
public:
    explicit X509Certificate(const byte_buffer& der);

    RFC2459::Name& GetIssuer();
    const RFC2459::Name& GetIssuer() const;
    pkcs6::CertificateSerialNumber& GetSerialNumber();
    const pkcs6::CertificateSerialNumber& GetSerialNumber() const;
    const pkcs6::Certificate& GetCertificate() const { return certificate_; }

private:
    pkcs6::Certificate certificate_;
};

} // namespace asn1_cv
