/*
 * Declares a two-member sequence pairing an attribute type with a directory-string value. Both
 * members are fields of the object and are registered by its constructor.
 */
#pragma once

#include "crypto/asn1/RFC2459/AttributeDistinguishedValue.h"
#include "crypto/asn1/RFC2459/AttributeType.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::RFC2459 {

class AttributeTypeAndDistinguishedValue : public sequence
{
public:
    AttributeTypeAndDistinguishedValue();

    AttributeType type;
    AttributeDistinguishedValue value;
};

} // namespace asn1_cv::RFC2459
