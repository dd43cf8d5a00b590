/*
 * Registers the signed part, the signature algorithm and the signature in order, each EXPLICIT
 * unless already set.
 */
#include "crypto/asn1/pkcs6/Certificate.h"

namespace asn1_cv::pkcs6 {

Certificate::Certificate()
{
    component(tbsCertificate, 2);
    component(signatureAlgorithm, 2);
    component(signature, 2);
}

} // namespace asn1_cv::pkcs6
