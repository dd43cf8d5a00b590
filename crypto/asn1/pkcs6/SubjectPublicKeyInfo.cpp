/*
 * Registers the algorithm identifier then the key bits, each EXPLICIT unless already set.
 */
#include "crypto/asn1/pkcs6/SubjectPublicKeyInfo.h"

namespace asn1_cv::pkcs6 {

SubjectPublicKeyInfo::SubjectPublicKeyInfo()
{
    component(algorithm, 2);
    component(subjectPublicKey, 2);
}

} // namespace asn1_cv::pkcs6
