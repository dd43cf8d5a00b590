/*
 * Declares a certificate serial number as a plain ASN.1 INTEGER.
 */
#pragma once

#include "crypto/asn1/integer.h"

namespace asn1_cv::pkcs7 {

class SerialNumber : public integer
{
};

} // namespace asn1_cv::pkcs7
