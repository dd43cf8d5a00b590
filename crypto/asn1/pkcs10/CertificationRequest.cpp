/*
 * Registers the three members in ASN.1 order, each IMPLICIT unless its tagging is already set.
 */
#include "crypto/asn1/pkcs10/CertificationRequest.h"

namespace asn1_cv::pkcs10 {

CertificationRequest::CertificationRequest()
{
    component(certificationRequestInfo, 1);
    component(signatureAlgorithm, 1);
    component(signature, 1);
}

} // namespace asn1_cv::pkcs10
