/*
 * Names the SET OF Attribute that a request info carries as its attributes.
 */
#pragma once

#include "crypto/asn1/pkcs6/Attribute.h"
#include "crypto/asn1/set_of.h"

namespace asn1_cv::pkcs6 {

class Attributes : public _set_of<Attribute, 1>
{
};

} // namespace asn1_cv::pkcs6
