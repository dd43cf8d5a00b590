/*
 * A BIT STRING under its own class name, with no behavior of its own.
 */
#pragma once

#include "crypto/asn1/bit_string.h"

namespace asn1_cv::pkcs6 {

class UniqueIdentifier : public bit_string
{
};

} // namespace asn1_cv::pkcs6
