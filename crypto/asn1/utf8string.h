/*
 * Declares the UTF8String value class, a primitive that reports its type name and universal tag,
 * accepts visitors and prints its value.
 */
#pragma once

#include "crypto/asn1/primitive.h"

namespace asn1_cv {

class utf8string : public primitive
{
public:
    const char* GetTypeName() const override;
    int GetUniversalTag() const override;
    void Accept(visitor& v) const override;
    void Accept(visitor& v) override;
    void PrintValue(std::ostream& os) const override;
};

} // namespace asn1_cv
