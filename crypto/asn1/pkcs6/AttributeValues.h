/*
 * Names the SET OF RFC2459 AttributeValue used as an attribute's values.
 */
#pragma once

#include "crypto/asn1/RFC2459/AttributeValue.h"
#include "crypto/asn1/set_of.h"

namespace asn1_cv::pkcs6 {

class AttributeValues : public _set_of<RFC2459::AttributeValue, 1>
{
};

} // namespace asn1_cv::pkcs6
