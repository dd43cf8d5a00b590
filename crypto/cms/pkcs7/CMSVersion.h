/*
 * Declares the CMS version number as a plain ASN.1 INTEGER.
 */
#pragma once

#include "crypto/asn1/integer.h"

namespace asn1_cv::pkcs7 {

class CMSVersion : public integer
{
};

} // namespace asn1_cv::pkcs7
