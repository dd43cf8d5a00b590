/*
 * BIT STRING leaf: universal tag 3, visitor dispatch to the bit_string overloads, a deep copy of
 * the named-bit flags, and printing of the unused-bit count followed by the remaining octets in
 * hex.
 */
#include "crypto/asn1/bit_string.h"

#include "crypto/asn1/visitor.h"

#include <algorithm>
#include <ostream>

namespace asn1_cv {

bit_string::bit_string(const bit_string& other) : primitive(other), bitCount(other.bitCount)
{
    // A null flags array or a zero bitCount leaves the copy's flags null, though bitCount is still
    // copied.
    if (other.flags && other.bitCount > 0) {
        flags.reset(new bool[static_cast<std::size_t>(other.bitCount)]);
        std::copy(other.flags.get(), other.flags.get() + other.bitCount, flags.get());
    }
}

bit_string& bit_string::operator=(const bit_string& other)
{
    primitive::operator=(other);
    return *this;
}

const char* bit_string::GetTypeName() const
{
    return "bit_string";
}

int bit_string::GetUniversalTag() const
{
    return 3;
}

void bit_string::Accept(visitor& v) const
{
    v.Visit(*this);
}

void bit_string::Accept(visitor& v)
{
    v.Visit(*this);
}

void bit_string::PrintValue(std::ostream& os) const
{
    const byte_buffer* contents = value.get();
    if (contents == nullptr || contents->IsNull())
        return;
    // Contents 03 A0 print as (3) A0; a single octet 00 prints (0) with nothing after it.
    os << "(" << static_cast<unsigned>(contents->FirstByte()) << ") "
       << byte_buffer::toHex(contents->slice(1), "%.2X", -1).toString();
}

} // namespace asn1_cv
