/*
 * Marks t61string with universal tag 20, routes visitors to its Visit overload, and prints the
 * contents in double quotes, throwing when no value is set.
 */
#include "crypto/asn1/t61string.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* t61string::GetTypeName() const
{
    return "t61string";
}

int t61string::GetUniversalTag() const
{
    return 20;
}

void t61string::Accept(visitor& v) const
{
    v.Visit(*this);
}

void t61string::Accept(visitor& v)
{
    v.Visit(*this);
}

void t61string::PrintValue(std::ostream& os) const
{
    os << '"' << value->toString() << '"';
}

} // namespace asn1_cv
