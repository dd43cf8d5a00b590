/*
 * Registers algorithm then parameters, each EXPLICIT unless already set, and marks parameters
 * OPTIONAL.
 */
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"

namespace asn1_cv::pkcs {

AlgorithmIdentifier::AlgorithmIdentifier()
{
    component(algorithm, 2);
    component(parameters, 2);
    parameters.optionality = 1;
}

} // namespace asn1_cv::pkcs
