/*
 * Declares the PKCS version number as a plain ASN.1 INTEGER that adds nothing to it.
 */
#pragma once

#include "crypto/asn1/integer.h"

namespace asn1_cv::pkcs {

class Version : public integer
{
};

} // namespace asn1_cv::pkcs
