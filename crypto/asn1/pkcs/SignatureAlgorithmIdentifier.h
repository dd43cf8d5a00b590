#pragma once

#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"

namespace asn1_cv::pkcs {

// An AlgorithmIdentifier of a signature; a class of its own so that it shows by name in the coder's trace.
class SignatureAlgorithmIdentifier : public AlgorithmIdentifier
{
};

} // namespace asn1_cv::pkcs
