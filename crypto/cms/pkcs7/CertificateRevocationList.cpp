/*
 * Registers the to-be-signed list, the signature algorithm and the signature, in that order.
 */
#include "crypto/cms/pkcs7/CertificateRevocationList.h"

namespace asn1_cv::pkcs7 {

CertificateRevocationList::CertificateRevocationList()
{
    component(tbsCertList, 1);
    component(signatureAlgorithm, 1);
    component(signature, 1);
}

} // namespace asn1_cv::pkcs7
