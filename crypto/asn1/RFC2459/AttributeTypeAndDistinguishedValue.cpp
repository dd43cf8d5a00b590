/*
 * The constructor registers type and then value as the sequence's two members.
 */
#include "crypto/asn1/RFC2459/AttributeTypeAndDistinguishedValue.h"

namespace asn1_cv::RFC2459 {

AttributeTypeAndDistinguishedValue::AttributeTypeAndDistinguishedValue()
{
    component(type, 1);
    component(value, 1);
}

} // namespace asn1_cv::RFC2459
