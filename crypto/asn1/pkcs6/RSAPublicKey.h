/*
 * Declares an RSA public key as a SEQUENCE of modulus and public exponent integers.
 */
#pragma once

#include "crypto/asn1/integer.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::pkcs6 {

class RSAPublicKey : public sequence
{
public:
    RSAPublicKey();

    integer modulus;
    integer publicExponent;
};

} // namespace asn1_cv::pkcs6
