/*
 * ANY reports universal tag 0 and type name ANY, and both Accept overloads pass *this to the
 * visitor's any overload.
 */
#include "crypto/asn1/any.h"

#include "crypto/asn1/visitor.h"

namespace asn1_cv {

const char* any::GetTypeName() const
{
    return "ANY";
}

int any::GetUniversalTag() const
{
    return 0;
}

void any::Accept(visitor& v) const
{
    v.Visit(*this);
}

void any::Accept(visitor& v)
{
    v.Visit(*this);
}

} // namespace asn1_cv
