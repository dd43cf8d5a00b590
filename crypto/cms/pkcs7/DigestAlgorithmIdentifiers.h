/*
 * Declares the digest algorithm list of SignedData as a SET OF identifiers.
 */
#pragma once

#include "crypto/asn1/pkcs/DigestAlgorithmIdentifier.h"
#include "crypto/asn1/set_of.h"

namespace asn1_cv::pkcs7 {

class DigestAlgorithmIdentifiers : public _set_of<pkcs::DigestAlgorithmIdentifier, 1>
{
};

} // namespace asn1_cv::pkcs7
