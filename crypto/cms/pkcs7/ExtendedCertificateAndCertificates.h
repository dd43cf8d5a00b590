/*
 * Declares the certificate collection of SignedData as a SET OF
 * certificate-or-extended-certificate choices.
 */
#pragma once

#include "crypto/asn1/set_of.h"
#include "crypto/cms/pkcs6/ExtendedCertificateOrCertificate.h"

namespace asn1_cv::pkcs7 {

class ExtendedCertificateAndCertificates : public _set_of<pkcs6::ExtendedCertificateOrCertificate, 1>
{
};

} // namespace asn1_cv::pkcs7
