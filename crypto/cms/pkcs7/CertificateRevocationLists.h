/*
 * Declares the CRL collection of SignedData as a SET OF CertificateRevocationList.
 */
#pragma once

#include "crypto/asn1/set_of.h"
#include "crypto/cms/pkcs7/CertificateRevocationList.h"

namespace asn1_cv::pkcs7 {

class CertificateRevocationLists : public _set_of<CertificateRevocationList, 1>
{
};

} // namespace asn1_cv::pkcs7
