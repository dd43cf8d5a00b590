/*
 * Gives INTEGER universal tag 2 and visitor dispatch, and prints the contents octets as uppercase
 * hex.
 */
#include "crypto/asn1/integer.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* integer::GetTypeName() const
{
    return "INTEGER";
}

int integer::GetUniversalTag() const
{
    return 2;
}

void integer::Accept(visitor& v) const
{
    v.Visit(*this);
}

void integer::Accept(visitor& v)
{
    v.Visit(*this);
}

void integer::PrintValue(std::ostream& os) const
{
    const byte_buffer* contents = value.get();
    // Prints nothing when no value is set or the buffer is null, instead of throwing.
    if (contents == nullptr || contents->IsNull())
        return;
    os << byte_buffer::toHex(*contents, "%.2X", -1).toString();
}

} // namespace asn1_cv
