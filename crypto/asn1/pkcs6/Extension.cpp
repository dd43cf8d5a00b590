/*
 * Registers the three members in order and marks critical as DEFAULT.
 */
#include "crypto/asn1/pkcs6/Extension.h"

namespace asn1_cv::pkcs6 {

Extension::Extension()
{
    component(extnID, 2);
    component(critical, 2);
    critical.optionality = 2;
    component(extnValue, 2);
}

} // namespace asn1_cv::pkcs6
