#pragma once

#include "crypto/asn1/choice.h"
#include "crypto/asn1/pkcs7/IssuerAndSerialNumber.h"
#include "crypto/cms/pkcs7/SubjectKeyIdentifier.h"

namespace asn1_cv::pkcs7 {

// Only the issuerAndSerialNumber alternative is ever chosen when building; mark it selected.
class SignerIdentifier : public choice
{
public:
    SignerIdentifier();

    IssuerAndSerialNumber issuerAndSerialNumber;
    SubjectKeyIdentifier subjectKeyIdentifier;
};

} // namespace asn1_cv::pkcs7
