/*
 * Declares one signer's entry of SignedData: version, signer identifier, digest algorithm, signed
 * attributes, signature algorithm, signature value and unsigned attributes, in the same order the
 * constructor registers them.
 */
#pragma once

#include "crypto/asn1/pkcs/DigestAlgorithmIdentifier.h"
#include "crypto/asn1/pkcs/SignatureAlgorithmIdentifier.h"
#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/pkcs7/CMSVersion.h"
#include "crypto/cms/pkcs7/SignatureValue.h"
#include "crypto/cms/pkcs7/SignerIdentifier.h"

namespace asn1_cv::pkcs7 {

class SignerInfo : public sequence
{
public:
    SignerInfo();

    CMSVersion version;
    SignerIdentifier sid;
    pkcs::DigestAlgorithmIdentifier digestAlgorithm;
    pkcs6::Attributes signedAttrs;
    pkcs::SignatureAlgorithmIdentifier signatureAlgorithm;
    SignatureValue signature;
    pkcs6::Attributes unsignedAttrs;
};

} // namespace asn1_cv::pkcs7
