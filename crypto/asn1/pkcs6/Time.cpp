/*
 * Registers the two time alternatives of the CHOICE, each EXPLICIT unless already set.
 */
#include "crypto/asn1/pkcs6/Time.h"

namespace asn1_cv::pkcs6 {

Time::Time()
{
    component(utcTime, 2);
    component(generalTime, 2);
}

} // namespace asn1_cv::pkcs6
