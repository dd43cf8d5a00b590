/*
 * Marks ia5string with universal tag 22, routes visitors to its Visit overload, and prints the
 * contents in double quotes, throwing when no value is set.
 */
#include "crypto/asn1/ia5string.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* ia5string::GetTypeName() const
{
    return "ia5string";
}

int ia5string::GetUniversalTag() const
{
    return 22;
}

void ia5string::Accept(visitor& v) const
{
    v.Visit(*this);
}

void ia5string::Accept(visitor& v)
{
    v.Visit(*this);
}

void ia5string::PrintValue(std::ostream& os) const
{
    os << '"' << value->toString() << '"';
}

} // namespace asn1_cv
