#pragma once

#include "crypto/asn1/primitive.h"

#include <cstdint>
#include <memory>

namespace asn1_cv {

// BIT STRING. With flags and bitCount set, the coder packs the flags into the value when encoding
// and unpacks the value into them when decoding.
class bit_string : public primitive
{
public:
    bit_string() = default;
    // Deep: the copy owns flags of its own.
    bit_string(const bit_string& other);
    // Copies the value like every leaf; the named-bit declaration (flags, bitCount) stays.
    bit_string& operator=(const bit_string& other);

    const char* GetTypeName() const override;
    int GetUniversalTag() const override;
    void Accept(visitor& v) const override;
    void Accept(visitor& v) override;
    void PrintValue(std::ostream& os) const override;

    std::unique_ptr<bool[]> flags;
    std::int32_t bitCount = 0;
};

} // namespace asn1_cv
