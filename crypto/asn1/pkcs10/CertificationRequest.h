/*
 * Declares the request as a SEQUENCE holding the info to be signed, the signature algorithm and
 * the signature bits, each registered by its constructor.
 */
#pragma once

#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"
#include "crypto/asn1/pkcs10/CertificationRequestInfo.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs10 {

class CertificationRequest : public sequence
{
public:
    CertificationRequest();

    CertificationRequestInfo certificationRequestInfo;
    pkcs::AlgorithmIdentifier signatureAlgorithm;
    bit_string signature;
};

} // namespace asn1_cv::pkcs10
