/*
 * Registers issuer then serial number, each EXPLICIT unless already set.
 */
#include "crypto/asn1/pkcs7/IssuerAndSerialNumber.h"

namespace asn1_cv::pkcs7 {

IssuerAndSerialNumber::IssuerAndSerialNumber()
{
    component(issuer, 2);
    component(serialNumber, 2);
}

} // namespace asn1_cv::pkcs7
