/*
 * Registers version, certificate and attributes in that order, and bounds version to the values 0
 * through 2.
 */
#include "crypto/cms/pkcs6/ExtendedCertificateInfo.h"

namespace asn1_cv::pkcs6 {

ExtendedCertificateInfo::ExtendedCertificateInfo()
{
    component(version, 1);
    version.valueMin = 0;
    version.valueMax = 2;
    component(certificate, 1);
    component(attributes, 1);
}

} // namespace asn1_cv::pkcs6
