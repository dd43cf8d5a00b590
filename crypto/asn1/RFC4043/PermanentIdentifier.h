/*
 * PermanentIdentifier is a sequence of a UTF8String identifier value and an object-identifier
 * assigner, both registered by its constructor.
 */
#pragma once

#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"
#include "crypto/asn1/utf8string.h"

namespace asn1_cv::RFC4043 {

class PermanentIdentifier : public sequence
{
public:
    PermanentIdentifier();

    utf8string identifierValue;
    object_identifier assigner;
};

} // namespace asn1_cv::RFC4043
