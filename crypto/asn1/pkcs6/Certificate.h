/*
 * Declares a certificate as a SEQUENCE of the to-be-signed part, the signature algorithm and the
 * signature bits, which its constructor registers in that order.
 */
#pragma once

#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/pkcs/SignatureAlgorithmIdentifier.h"
#include "crypto/asn1/pkcs6/TBSCertificate.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class Certificate : public sequence
{
public:
    Certificate();

    TBSCertificate tbsCertificate;
    pkcs::SignatureAlgorithmIdentifier signatureAlgorithm;
    bit_string signature;
};

} // namespace asn1_cv::pkcs6
