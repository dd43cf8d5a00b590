/*
 * Declares a signed CRL SEQUENCE: the to-be-signed revocation list, the algorithm used to sign it,
 * and the signature bits as a BIT STRING.
 */
#pragma once

#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/pkcs/SignatureAlgorithmIdentifier.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/pkcs7/TBSCertificateRevocationList.h"

namespace asn1_cv::pkcs7 {

class CertificateRevocationList : public sequence
{
public:
    CertificateRevocationList();

    TBSCertificateRevocationList tbsCertList;
    pkcs::SignatureAlgorithmIdentifier signatureAlgorithm;
    bit_string signature;
};

} // namespace asn1_cv::pkcs7
