/*
 * Sets minSize to 1, so an RDN must hold at least one attribute.
 */
#include "crypto/asn1/RFC2459/RelativeDistinguishedName.h"

namespace asn1_cv::RFC2459 {

RelativeDistinguishedName::RelativeDistinguishedName()
{
    minSize = 1;
}

} // namespace asn1_cv::RFC2459
