/*
 * Registers the certificate info, the signature algorithm and the signature bits, in that order.
 */
#include "crypto/cms/pkcs6/ExtendedCertificate.h"

namespace asn1_cv::pkcs6 {

ExtendedCertificate::ExtendedCertificate()
{
    component(extendedCertificateInfo, 1);
    component(signatureAlgorithm, 1);
    component(signature, 1);
}

} // namespace asn1_cv::pkcs6
