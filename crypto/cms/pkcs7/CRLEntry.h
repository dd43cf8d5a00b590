/*
 * Declares one revoked-certificate entry: the certificate's serial number and its revocation date
 * as UTCTime.
 */
#pragma once

#include "crypto/asn1/sequence.h"
#include "crypto/asn1/utctime.h"
#include "crypto/cms/pkcs7/SerialNumber.h"

namespace asn1_cv::pkcs7 {

class CRLEntry : public sequence
{
public:
    CRLEntry();

    SerialNumber userCertificate;
    utctime revocationDate;
};

} // namespace asn1_cv::pkcs7
