/*
 * Registers version, subject, key info and attributes in order, then retags attributes as
 * context-specific [0].
 */
#include "crypto/asn1/pkcs10/CertificationRequestInfo.h"

namespace asn1_cv::pkcs10 {

CertificationRequestInfo::CertificationRequestInfo()
{
    component(version, 1);
    component(subject, 1);
    component(subjectPKInfo, 1);
    component(attributes, 1);
    attributes.tagClass = 2;
    attributes.tagNumber = 0;
}

} // namespace asn1_cv::pkcs10
