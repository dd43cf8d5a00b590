/*
 * Registers rdnSequence as the one alternative of the Name choice.
 */
#include "crypto/asn1/RFC2459/Name.h"

namespace asn1_cv::RFC2459 {

Name::Name()
{
    component(rdnSequence, 1);
}

} // namespace asn1_cv::RFC2459
