/*
 * Raises the lower size bound to 1, so the list is SIZE(1..2147483647).
 */
#include "crypto/asn1/pkcs6/Extensions.h"

namespace asn1_cv::pkcs6 {

Extensions::Extensions()
{
    minSize = 1;
}

} // namespace asn1_cv::pkcs6
