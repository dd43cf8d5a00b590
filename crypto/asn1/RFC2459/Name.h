/*
 * Name is a choice with a single alternative, an RDNSequence, registered by its constructor.
 */
#pragma once

#include "crypto/asn1/RFC2459/RDNSequence.h"
#include "crypto/asn1/choice.h"

namespace asn1_cv::RFC2459 {

class Name : public choice
{
public:
    Name();

    RDNSequence rdnSequence;
};

} // namespace asn1_cv::RFC2459
