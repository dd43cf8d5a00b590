/*
 * Declares the signed body of a certificate as a SEQUENCE. It holds version [0] DEFAULT with
 * values 0 to 2, then serial number, signature algorithm, issuer, validity, subject and key info.
 * It ends with the IMPLICIT [1] and [2] unique IDs and the [3] extensions, all three OPTIONAL, and
 * the constructor sets these tags.
 */
#pragma once

#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/pkcs/SignatureAlgorithmIdentifier.h"
#include "crypto/asn1/pkcs6/CertificateSerialNumber.h"
#include "crypto/asn1/pkcs6/Extensions.h"
#include "crypto/asn1/pkcs6/SubjectPublicKeyInfo.h"
#include "crypto/asn1/pkcs6/UniqueIdentifier.h"
#include "crypto/asn1/pkcs6/Validity.h"
#include "crypto/asn1/pkcs6/Version.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class TBSCertificate : public sequence
{
public:
    TBSCertificate();

    Version version;
    CertificateSerialNumber serialNumber;
    pkcs::SignatureAlgorithmIdentifier signature;
    RFC2459::Name issuer;
    Validity validity;
    RFC2459::Name subject;
    SubjectPublicKeyInfo subjectPublicKeyInfo;
    UniqueIdentifier issuerUniqueID;
    UniqueIdentifier subjectUniqueID;
    Extensions extensions;
};

} // namespace asn1_cv::pkcs6
