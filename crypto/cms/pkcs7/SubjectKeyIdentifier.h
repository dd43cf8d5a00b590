/*
 * Declares a subject key identifier as a plain OCTET STRING.
 */
#pragma once

#include "crypto/asn1/octet_string.h"

namespace asn1_cv::pkcs7 {

class SubjectKeyIdentifier : public octet_string
{
};

} // namespace asn1_cv::pkcs7
