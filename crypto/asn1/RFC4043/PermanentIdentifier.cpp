/*
 * Registers identifierValue then assigner in that order, setting optionality 1 on each.
 */
#include "crypto/asn1/RFC4043/PermanentIdentifier.h"

namespace asn1_cv::RFC4043 {

PermanentIdentifier::PermanentIdentifier()
{
    component(identifierValue, 1);
    identifierValue.optionality = 1;
    component(assigner, 1);
    assigner.optionality = 1;
}

} // namespace asn1_cv::RFC4043
