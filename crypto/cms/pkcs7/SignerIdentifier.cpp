/*
 * Registers both alternatives; subjectKeyIdentifier gets context-specific tag [0], so its encoding
 * differs from issuerAndSerialNumber's.
 */
#include "crypto/cms/pkcs7/SignerIdentifier.h"

namespace asn1_cv::pkcs7 {

SignerIdentifier::SignerIdentifier()
{
    component(issuerAndSerialNumber, 1);
    component(subjectKeyIdentifier, 1);
    subjectKeyIdentifier.tagClass = 2;
    subjectKeyIdentifier.tagNumber = 0;
}

} // namespace asn1_cv::pkcs7
