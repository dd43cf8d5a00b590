/*
 * Registers the SignerInfo members in their declared order; version is bounded to 0 through 5, and
 * the signed and unsigned attributes get context-specific tags [0] and [1] with optionality 1.
 */
#include "crypto/cms/pkcs7/SignerInfo.h"

namespace asn1_cv::pkcs7 {

SignerInfo::SignerInfo()
{
    component(version, 1);
    version.valueMin = 0;
    version.valueMax = 5;
    component(sid, 1);
    component(digestAlgorithm, 1);
    component(signedAttrs, 1);
    signedAttrs.tagClass = 2;
    signedAttrs.tagNumber = 0;
    signedAttrs.optionality = 1;
    component(signatureAlgorithm, 1);
    component(signature, 1);
    component(unsignedAttrs, 1);
    unsignedAttrs.tagClass = 2;
    unsignedAttrs.tagNumber = 1;
    unsignedAttrs.optionality = 1;
}

} // namespace asn1_cv::pkcs7
