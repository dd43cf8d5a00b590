/*
 * Declares an attribute as a SEQUENCE of an object identifier type and a SET OF its values.
 */
#pragma once

#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/pkcs6/AttributeValues.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class Attribute : public sequence
{
public:
    Attribute();

    object_identifier type;
    AttributeValues values;
};

} // namespace asn1_cv::pkcs6
