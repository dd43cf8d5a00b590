#pragma once

#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/POLICYINFORMATION.h"

// A fixed SEQUENCE of exactly one PolicyInformation.
class POLICYINFORMATIONSEQ : public asn1_cv::sequence
{
public:
    POLICYINFORMATIONSEQ();

    POLICYINFORMATION policyInformation;
};
