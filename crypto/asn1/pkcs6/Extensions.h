/*
 * A SEQUENCE OF Extension whose created items get IMPLICIT tagging unless already set.
 */
#pragma once

#include "crypto/asn1/pkcs6/Extension.h"
#include "crypto/asn1/sequence_of.h"

namespace asn1_cv::pkcs6 {

class Extensions : public _sequence_of<Extension, 1>
{
public:
    Extensions();
};

} // namespace asn1_cv::pkcs6
