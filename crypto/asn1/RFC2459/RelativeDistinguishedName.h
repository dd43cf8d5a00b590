/*
 * RelativeDistinguishedName is a SET OF AttributeTypeAndDistinguishedValue whose constructor sets
 * minSize to 1, requiring at least one element.
 */
#pragma once

#include "crypto/asn1/RFC2459/AttributeTypeAndDistinguishedValue.h"
#include "crypto/asn1/set_of.h"

namespace asn1_cv::RFC2459 {

class RelativeDistinguishedName : public _set_of<AttributeTypeAndDistinguishedValue, 2>
{
public:
    RelativeDistinguishedName();
};

} // namespace asn1_cv::RFC2459
