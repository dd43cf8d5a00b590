/*
 * Marks utctime with universal tag 23, routes visitors to its Visit overload, and prints the
 * contents as text, throwing when no value is set.
 */
#include "crypto/asn1/utctime.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* utctime::GetTypeName() const
{
    return "utctime";
}

int utctime::GetUniversalTag() const
{
    return 23;
}

void utctime::Accept(visitor& v) const
{
    v.Visit(*this);
}

void utctime::Accept(visitor& v)
{
    v.Visit(*this);
}

void utctime::PrintValue(std::ostream& os) const
{
    os << value->toString();
}

} // namespace asn1_cv
