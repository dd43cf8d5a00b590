/*
 * BOOLEAN leaf: universal tag 1, visitor dispatch, and printing of the value as 0 or 1.
 */
#include "crypto/asn1/boolean.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* boolean::GetTypeName() const
{
    return "BOOLEAN";
}

int boolean::GetUniversalTag() const
{
    return 1;
}

void boolean::Accept(visitor& v) const
{
    v.Visit(*this);
}

void boolean::Accept(visitor& v)
{
    v.Visit(*this);
}

void boolean::PrintValue(std::ostream& os) const
{
    const byte_buffer* contents = value.get();
    if (contents == nullptr || contents->IsNull())
        return;
    // Any nonzero first octet prints 1; a non-null buffer with no bytes prints 0, since FirstByte
    // returns 0 for it.
    os << (contents->FirstByte() != 0 ? "1" : "0");
}

} // namespace asn1_cv
