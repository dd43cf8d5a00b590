/*
 * Declares an ASN.1 SEQUENCE pairing a GeneralNames issuer with a certificate serial number.
 */
#pragma once

#include "crypto/asn1/RFC2459/GeneralNames.h"
#include "crypto/asn1/pkcs6/CertificateSerialNumber.h"
#include "crypto/asn1/sequence.h"

class ISSUERSERIAL : public asn1_cv::sequence
{
public:
    ISSUERSERIAL();

    asn1_cv::RFC2459::GeneralNames issuer;
    asn1_cv::pkcs6::CertificateSerialNumber serialNumber;
};
