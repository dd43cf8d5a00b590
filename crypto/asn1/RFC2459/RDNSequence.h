/*
 * RDNSequence is a plain sequence of RelativeDistinguishedName with no constructor settings of its
 * own.
 */
#pragma once

#include "crypto/asn1/RFC2459/RelativeDistinguishedName.h"
#include "crypto/asn1/sequence_of.h"

namespace asn1_cv::RFC2459 {

class RDNSequence : public _sequence_of<RelativeDistinguishedName, 2>
{
};

} // namespace asn1_cv::RFC2459
