/*
 * Declares the public key info as a SEQUENCE of an algorithm identifier and a bit string holding
 * the key.
 */
#pragma once

#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class SubjectPublicKeyInfo : public sequence
{
public:
    SubjectPublicKeyInfo();

    pkcs::AlgorithmIdentifier algorithm;
    bit_string subjectPublicKey;
};

} // namespace asn1_cv::pkcs6
