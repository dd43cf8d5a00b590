/*
 * Registers the to-be-signed CRL members in their declared order; only version and
 * revokedCertificates are given optionality 1, and the others are left as they are.
 */
#include "crypto/cms/pkcs7/TBSCertificateRevocationList.h"

namespace asn1_cv::pkcs7 {

TBSCertificateRevocationList::TBSCertificateRevocationList()
{
    component(version, 1);
    version.optionality = 1;
    component(signature, 1);
    component(issuer, 1);
    component(thisUpdate, 1);
    component(nextUpdate, 1);
    component(revokedCertificates, 1);
    revokedCertificates.optionality = 1;
}

} // namespace asn1_cv::pkcs7
