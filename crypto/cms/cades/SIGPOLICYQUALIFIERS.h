#pragma once

#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/SIGPOLICYQUALIFIERINFO.h"

// A fixed SEQUENCE of exactly one qualifier.
class SIGPOLICYQUALIFIERS : public asn1_cv::sequence
{
public:
    SIGPOLICYQUALIFIERS();

    SIGPOLICYQUALIFIERINFO qualifier;
};
