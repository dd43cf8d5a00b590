#pragma once

#include "crypto/asn1/visitor.h"

namespace asn1_cv {

// Common base of the DER encoder and decoder.
class DerCoder : public visitor
{
};

} // namespace asn1_cv
