/*
 * Declares the signer list of SignedData as a SET OF SignerInfo.
 */
#pragma once

#include "crypto/asn1/set_of.h"
#include "crypto/cms/pkcs7/SignerInfo.h"

namespace asn1_cv::pkcs7 {

class SignerInfos : public _set_of<SignerInfo, 1>
{
};

} // namespace asn1_cv::pkcs7
