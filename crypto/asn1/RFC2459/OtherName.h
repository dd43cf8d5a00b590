#pragma once

#include "crypto/asn1/any.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::RFC2459 {

// The value is an ANY: the encoder does not add its [0] EXPLICIT wrapper, so whoever fills it stores the
// value already wrapped (A0 L followed by the inner TLV).
class OtherName : public sequence
{
public:
    OtherName();

    object_identifier typeId;
    any value;
};

} // namespace asn1_cv::RFC2459
