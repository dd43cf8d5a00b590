#pragma once

#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/integer.h"
#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/pkcs6/SubjectPublicKeyInfo.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs10 {

// The attributes are required but may hold no item; they are then written as A0 00.
class CertificationRequestInfo : public sequence
{
public:
    CertificationRequestInfo();

    integer version;
    RFC2459::Name subject;
    pkcs6::SubjectPublicKeyInfo subjectPKInfo;
    pkcs6::Attributes attributes;
};

} // namespace asn1_cv::pkcs10
