/*
 * Declares an ASN.1 SEQUENCE of a hash algorithm identifier followed by the octets of the hash
 * value.
 */
#pragma once

#include "crypto/asn1/octet_string.h"
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"
#include "crypto/asn1/sequence.h"

class OTHERHASHALGANDVALUE : public asn1_cv::sequence
{
public:
    OTHERHASHALGANDVALUE();

    asn1_cv::pkcs::AlgorithmIdentifier hashAlgorithm;
    asn1_cv::octet_string hashValue;
};
