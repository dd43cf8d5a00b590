/*
 * Declares the validity period as a SEQUENCE of two Time choices.
 */
#pragma once

#include "crypto/asn1/pkcs6/Time.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class Validity : public sequence
{
public:
    Validity();

    Time notBefore;
    Time notAfter;
};

} // namespace asn1_cv::pkcs6
