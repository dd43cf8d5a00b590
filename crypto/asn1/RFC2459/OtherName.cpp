/*
 * Registers typeId, then value with context tag [0] and tagging set to 2.
 */
#include "crypto/asn1/RFC2459/OtherName.h"

namespace asn1_cv::RFC2459 {

OtherName::OtherName()
{
    component(typeId, 1);
    component(value, 1);
    value.tagClass = 2;
    value.tagNumber = 0;
    value.tagging = 2;
}

} // namespace asn1_cv::RFC2459
