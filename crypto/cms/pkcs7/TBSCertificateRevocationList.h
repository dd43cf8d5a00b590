/*
 * Declares the to-be-signed part of a CRL: version, signature algorithm, issuer name, this and
 * next update times as UTCTime, and the revoked entries, in the order the constructor registers
 * them.
 */
#pragma once

#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"
#include "crypto/asn1/pkcs6/Version.h"
#include "crypto/asn1/sequence.h"
#include "crypto/asn1/utctime.h"
#include "crypto/cms/pkcs7/CRLEntries.h"

namespace asn1_cv::pkcs7 {

class TBSCertificateRevocationList : public sequence
{
public:
    TBSCertificateRevocationList();

    pkcs6::Version version;
    pkcs::AlgorithmIdentifier signature;
    RFC2459::Name issuer;
    utctime thisUpdate;
    utctime nextUpdate;
    CRLEntries revokedCertificates;
};

} // namespace asn1_cv::pkcs7
