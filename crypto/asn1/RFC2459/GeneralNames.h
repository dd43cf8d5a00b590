/*
 * GeneralNames is a sequence of GeneralName whose constructor sets a minimum size of one.
 */
#pragma once

#include "crypto/asn1/RFC2459/GeneralName.h"
#include "crypto/asn1/sequence_of.h"

namespace asn1_cv::RFC2459 {

class GeneralNames : public _sequence_of<GeneralName, 1>
{
public:
    GeneralNames();
};

} // namespace asn1_cv::RFC2459
