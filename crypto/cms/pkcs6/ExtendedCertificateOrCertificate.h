#pragma once

#include "crypto/asn1/choice.h"
#include "crypto/asn1/pkcs6/Certificate.h"
#include "crypto/cms/pkcs6/ExtendedCertificate.h"

namespace asn1_cv::pkcs6 {

// Only the certificate alternative is ever chosen when building; mark it selected.
class ExtendedCertificateOrCertificate : public choice
{
public:
    ExtendedCertificateOrCertificate();

    Certificate certificate;
    ExtendedCertificate extendedCertificate;
};

} // namespace asn1_cv::pkcs6
