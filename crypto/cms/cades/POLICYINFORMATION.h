/*
 * Declares an ASN.1 SEQUENCE holding a single policy object identifier.
 */
#pragma once

#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"

class POLICYINFORMATION : public asn1_cv::sequence
{
public:
    POLICYINFORMATION();

    asn1_cv::object_identifier policyIdentifier;
};
