/*
 * Declares a time as a CHOICE between a UTCTime and a GeneralizedTime value.
 */
#pragma once

#include "crypto/asn1/choice.h"
#include "crypto/asn1/generalizedtime.h"
#include "crypto/asn1/utctime.h"

namespace asn1_cv::pkcs6 {

class Time : public choice
{
public:
    Time();

    utctime utcTime;
    generalizedtime generalTime;
};

} // namespace asn1_cv::pkcs6
