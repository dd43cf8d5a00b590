/*
 * Registers modulus then public exponent, each EXPLICIT unless already set.
 */
#include "crypto/asn1/pkcs6/RSAPublicKey.h"

namespace asn1_cv::pkcs6 {

RSAPublicKey::RSAPublicKey()
{
    component(modulus, 2);
    component(publicExponent, 2);
}

} // namespace asn1_cv::pkcs6
