/*
 * Sets minSize to 1, so a GeneralNames needs at least one name.
 */
#include "crypto/asn1/RFC2459/GeneralNames.h"

namespace asn1_cv::RFC2459 {

GeneralNames::GeneralNames()
{
    minSize = 1;
}

} // namespace asn1_cv::RFC2459
