/*
 * Declares a SEQUENCE that names a certificate by its issuer's Name and its serial number.
 */
#pragma once

#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/pkcs6/CertificateSerialNumber.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs7 {

class IssuerAndSerialNumber : public sequence
{
public:
    IssuerAndSerialNumber();

    RFC2459::Name issuer;
    pkcs6::CertificateSerialNumber serialNumber;
};

} // namespace asn1_cv::pkcs7
