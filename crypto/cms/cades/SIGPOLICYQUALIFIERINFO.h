/*
 * Declares a SEQUENCE pairing a policy qualifier's object identifier with an IA5String qualifier
 * value.
 */
#pragma once

#include "crypto/asn1/ia5string.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"

class SIGPOLICYQUALIFIERINFO : public asn1_cv::sequence
{
public:
    SIGPOLICYQUALIFIERINFO();

    asn1_cv::object_identifier sigPolicyQualifierId;
    asn1_cv::ia5string sigQualifier;
};
