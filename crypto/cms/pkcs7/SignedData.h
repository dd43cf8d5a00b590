#pragma once

#include "crypto/asn1/any.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/pkcs/Version.h"
#include "crypto/cms/pkcs7/CertificateRevocationLists.h"
#include "crypto/cms/pkcs7/DigestAlgorithmIdentifiers.h"
#include "crypto/cms/pkcs7/ExtendedCertificateAndCertificates.h"
#include "crypto/cms/pkcs7/SignerInfos.h"

namespace asn1_cv::pkcs7 {

// contentInfo holds a whole pre-encoded ContentInfo, written as it stands. Empty certificate and
// CRL lists are left out.
class SignedData : public sequence
{
public:
    SignedData();

    pkcs::Version version;
    DigestAlgorithmIdentifiers digestAlgorithms;
    any contentInfo;
    ExtendedCertificateAndCertificates certificates;
    CertificateRevocationLists crls;
    SignerInfos signerInfos;
};

} // namespace asn1_cv::pkcs7
