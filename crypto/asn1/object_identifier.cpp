/*
 * Gives object_identifier universal tag 6 and visitor dispatch, and prints the value in text form
 * by converting its contents octets with OidToString.
 */
#include "crypto/asn1/object_identifier.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

const char* object_identifier::GetTypeName() const
{
    return "object_identifier";
}

int object_identifier::GetUniversalTag() const
{
    return 6;
}

void object_identifier::Accept(visitor& v) const
{
    v.Visit(*this);
}

void object_identifier::Accept(visitor& v)
{
    v.Visit(*this);
}

void object_identifier::PrintValue(std::ostream& os) const
{
    const byte_buffer* contents = value.get();
    if (contents == nullptr)
        return;
    byte_buffer text;
    // When the conversion fails, nothing is printed.
    if (OidToString(*contents, text))
        os << text.toString();
}

} // namespace asn1_cv
