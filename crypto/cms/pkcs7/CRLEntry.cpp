/*
 * Registers the revoked serial number, then its revocation date, as components.
 */
#include "crypto/cms/pkcs7/CRLEntry.h"

namespace asn1_cv::pkcs7 {

CRLEntry::CRLEntry()
{
    component(userCertificate, 1);
    component(revocationDate, 1);
}

} // namespace asn1_cv::pkcs7
