/*
 * Gives octet_string universal tag 4 and visitor dispatch, and prints its contents as hex bytes.
 */
#include "crypto/asn1/octet_string.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* octet_string::GetTypeName() const
{
    return "octet_string";
}

int octet_string::GetUniversalTag() const
{
    return 4;
}

void octet_string::Accept(visitor& v) const
{
    v.Visit(*this);
}

void octet_string::Accept(visitor& v)
{
    v.Visit(*this);
}

void octet_string::PrintValue(std::ostream& os) const
{
    const byte_buffer* contents = value.get();
    if (contents == nullptr)
        return;
    // Each byte prints as two uppercase hex digits and a space, so bytes 0x0A 0xFF print as "0A FF
    // ".
    os << byte_buffer::toHex(*contents, "%.2X ", -1).toString();
}

} // namespace asn1_cv
