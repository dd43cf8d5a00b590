/*
 * Gives the value in an attribute pair its own type, handled exactly as a DirectoryString.
 */
#pragma once

#include "crypto/asn1/RFC2459/DirectoryString.h"

namespace asn1_cv::RFC2459 {

class AttributeDistinguishedValue : public DirectoryString
{
};

} // namespace asn1_cv::RFC2459
