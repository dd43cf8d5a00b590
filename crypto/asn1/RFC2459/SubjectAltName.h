/*
 * SubjectAltName reuses GeneralNames unchanged, including its minimum of one name.
 */
#pragma once

#include "crypto/asn1/RFC2459/GeneralNames.h"

namespace asn1_cv::RFC2459 {

class SubjectAltName : public GeneralNames
{
};

} // namespace asn1_cv::RFC2459
