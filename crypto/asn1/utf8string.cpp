/*
 * Marks utf8string with universal tag 12, routes visitors to its Visit overload, and prints the
 * contents in double quotes, throwing when no value is set.
 */
#include "crypto/asn1/utf8string.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* utf8string::GetTypeName() const
{
    return "utf8string";
}

int utf8string::GetUniversalTag() const
{
    return 12;
}

void utf8string::Accept(visitor& v) const
{
    v.Visit(*this);
}

void utf8string::Accept(visitor& v)
{
    v.Visit(*this);
}

void utf8string::PrintValue(std::ostream& os) const
{
    os << '"' << value->toString() << '"';
}

} // namespace asn1_cv
