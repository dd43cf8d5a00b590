#pragma once

#include "crypto/asn1/any.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs {

// The parameters hold one complete TLV (05 00 for the RSA algorithms) and are written as they stand.
class AlgorithmIdentifier : public sequence
{
public:
    AlgorithmIdentifier();

    object_identifier algorithm;
    any parameters;
};

} // namespace asn1_cv::pkcs
