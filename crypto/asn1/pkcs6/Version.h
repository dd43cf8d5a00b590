/*
 * An INTEGER under its own class name; TBSCertificate bounds it to 0..2.
 */
#pragma once

#include "crypto/asn1/integer.h"

namespace asn1_cv::pkcs6 {

class Version : public integer
{
};

} // namespace asn1_cv::pkcs6
