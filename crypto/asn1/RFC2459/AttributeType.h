/*
 * Gives the attribute type its own type, handled exactly as an object_identifier.
 */
#pragma once

#include "crypto/asn1/object_identifier.h"

namespace asn1_cv::RFC2459 {

class AttributeType : public object_identifier
{
};

} // namespace asn1_cv::RFC2459
