/*
 * Registers both alternatives of the choice; the extended one gets context-specific tag [0] (class
 * 2), while the certificate keeps its default tag.
 */
#include "crypto/cms/pkcs6/ExtendedCertificateOrCertificate.h"

namespace asn1_cv::pkcs6 {

ExtendedCertificateOrCertificate::ExtendedCertificateOrCertificate()
{
    component(certificate, 1);
    component(extendedCertificate, 1);
    extendedCertificate.tagClass = 2;
    extendedCertificate.tagNumber = 0;
}

} // namespace asn1_cv::pkcs6
