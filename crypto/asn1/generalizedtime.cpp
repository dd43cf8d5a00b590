/*
 * Marks generalizedtime with universal tag 24, routes visitors to its Visit overload, and prints
 * the contents octets as text. PrintValue throws when no value is set.
 */
#include "crypto/asn1/generalizedtime.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* generalizedtime::GetTypeName() const
{
    return "generalizedtime";
}

int generalizedtime::GetUniversalTag() const
{
    return 24;
}

void generalizedtime::Accept(visitor& v) const
{
    v.Visit(*this);
}

void generalizedtime::Accept(visitor& v)
{
    v.Visit(*this);
}

void generalizedtime::PrintValue(std::ostream& os) const
{
    os << value->toString();
}

} // namespace asn1_cv
