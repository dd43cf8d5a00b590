/*
 * Declares the signed part of an extended certificate as a SEQUENCE: a version, the underlying
 * certificate and its attributes.
 */
#pragma once

#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/pkcs6/Certificate.h"
#include "crypto/asn1/pkcs6/Version.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class ExtendedCertificateInfo : public sequence
{
public:
    ExtendedCertificateInfo();

    Version version;
    Certificate certificate;
    Attributes attributes;
};

} // namespace asn1_cv::pkcs6
