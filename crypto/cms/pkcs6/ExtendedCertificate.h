/*
 * Declares the PKCS #6 extended certificate SEQUENCE: the info that is signed, the algorithm that
 * signed it, and the signature as a BIT STRING.
 */
#pragma once

#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/pkcs/SignatureAlgorithmIdentifier.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/pkcs6/ExtendedCertificateInfo.h"

namespace asn1_cv::pkcs6 {

class ExtendedCertificate : public sequence
{
public:
    ExtendedCertificate();

    ExtendedCertificateInfo extendedCertificateInfo;
    pkcs::SignatureAlgorithmIdentifier signatureAlgorithm;
    bit_string signature;
};

} // namespace asn1_cv::pkcs6
