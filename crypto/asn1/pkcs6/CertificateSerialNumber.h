/*
 * An INTEGER under its own class name, with no behavior of its own.
 */
#pragma once

#include "crypto/asn1/integer.h"

namespace asn1_cv::pkcs6 {

class CertificateSerialNumber : public integer
{
};

} // namespace asn1_cv::pkcs6
