#pragma once

#include "crypto/asn1/byte_buffer.h"

namespace asn1_cv {

// The decoder's input: a byte_buffer that shares the block of the buffer it is made from.
class der_buffer : public byte_buffer
{
public:
    der_buffer() = default;
    der_buffer(const byte_buffer& other) : byte_buffer(other) {}
    der_buffer& operator=(const byte_buffer& other)
    {
        byte_buffer::operator=(other);
        return *this;
    }
};

} // namespace asn1_cv
