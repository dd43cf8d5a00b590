/*
 * Declares a SEQUENCE of the signature policy's object identifier, the policy hash with its
 * algorithm, and the policy qualifiers.
 */
#pragma once

#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/OTHERHASHALGANDVALUE.h"
#include "crypto/cms/cades/SIGPOLICYQUALIFIERS.h"

class SIGNATUREPOLICYID : public asn1_cv::sequence
{
public:
    SIGNATUREPOLICYID();

    asn1_cv::object_identifier sigPolicyId;
    OTHERHASHALGANDVALUE sigPolicyHash;
    SIGPOLICYQUALIFIERS sigPolicyQualifiers;
};
