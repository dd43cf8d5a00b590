/*
 * Marks universalstring with universal tag 28 and routes visitors to its Visit overload. It keeps
 * primitive's PrintValue, which prints nothing.
 */
#include "crypto/asn1/universalstring.h"

#include "crypto/asn1/visitor.h"

namespace asn1_cv {

const char* universalstring::GetTypeName() const
{
    return "universalstring";
}

int universalstring::GetUniversalTag() const
{
    return 28;
}

void universalstring::Accept(visitor& v) const
{
    v.Visit(*this);
}

void universalstring::Accept(visitor& v)
{
    v.Visit(*this);
}

} // namespace asn1_cv
