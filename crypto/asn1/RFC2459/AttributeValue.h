#pragma once

#include "crypto/asn1/any.h"

namespace asn1_cv::RFC2459 {

// An attribute value of any type, held as one complete TLV.
class AttributeValue : public any
{
};

} // namespace asn1_cv::RFC2459
