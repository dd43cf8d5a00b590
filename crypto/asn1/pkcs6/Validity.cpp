/*
 * Registers notBefore then notAfter, each EXPLICIT unless already set.
 */
#include "crypto/asn1/pkcs6/Validity.h"

namespace asn1_cv::pkcs6 {

Validity::Validity()
{
    component(notBefore, 2);
    component(notAfter, 2);
}

} // namespace asn1_cv::pkcs6
