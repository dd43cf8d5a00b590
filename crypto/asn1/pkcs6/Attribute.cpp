/*
 * Registers type then values, each EXPLICIT unless its tagging is already set.
 */
#include "crypto/asn1/pkcs6/Attribute.h"

namespace asn1_cv::pkcs6 {

Attribute::Attribute()
{
    component(type, 2);
    component(values, 2);
}

} // namespace asn1_cv::pkcs6
