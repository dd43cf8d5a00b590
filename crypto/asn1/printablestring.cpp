/*
 * Marks printablestring with universal tag 19, routes visitors to its Visit overload, and prints
 * the contents in double quotes. PrintValue throws when no value is set.
 */
#include "crypto/asn1/printablestring.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* printablestring::GetTypeName() const
{
    return "printablestring";
}

int printablestring::GetUniversalTag() const
{
    return 19;
}

void printablestring::Accept(visitor& v) const
{
    v.Visit(*this);
}

void printablestring::Accept(visitor& v)
{
    v.Visit(*this);
}

void printablestring::PrintValue(std::ostream& os) const
{
    os << '"' << value->toString() << '"';
}

} // namespace asn1_cv
