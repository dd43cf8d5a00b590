/*
 * Declares one extension as a SEQUENCE of its identifier, a boolean critical flag and its value as
 * an octet string.
 */
#pragma once

#include "crypto/asn1/boolean.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/octet_string.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class Extension : public sequence
{
public:
    Extension();

    object_identifier extnID;
    boolean critical;
    octet_string extnValue;
};

} // namespace asn1_cv::pkcs6
