/*
 * Declares the INTEGER leaf type, which overrides primitive's tag, type name, visitor dispatch and
 * value printing.
 */
#pragma once

#include "crypto/asn1/primitive.h"

namespace asn1_cv {

// INTEGER: two's-complement big-endian contents octets.
class integer : public primitive
{
public:
    const char* GetTypeName() const override;
    int GetUniversalTag() const override;
    void Accept(visitor& v) const override;
    void Accept(visitor& v) override;
    void PrintValue(std::ostream& os) const override;
};

} // namespace asn1_cv
