/*
 * Registers the SignedData members in their declared order; certificates and crls get
 * context-specific tags [0] and [1] (class 2) and optionality 1.
 */
#include "crypto/cms/pkcs7/SignedData.h"

namespace asn1_cv::pkcs7 {

SignedData::SignedData()
{
    component(version, 1);
    component(digestAlgorithms, 1);
    component(contentInfo, 1);
    component(certificates, 1);
    certificates.tagClass = 2;
    certificates.tagNumber = 0;
    certificates.optionality = 1;
    component(crls, 1);
    crls.tagClass = 2;
    crls.tagNumber = 1;
    crls.optionality = 1;
    component(signerInfos, 1);
}

} // namespace asn1_cv::pkcs7
