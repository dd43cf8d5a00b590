/*
 * BMPString leaf: reports universal tag 30 and its type name, and hands *this to both const and
 * mutable visitors.
 */
#include "crypto/asn1/bmpstring.h"

#include "crypto/asn1/visitor.h"

namespace asn1_cv {

const char* bmpstring::GetTypeName() const
{
    return "bmpstring";
}

int bmpstring::GetUniversalTag() const
{
    return 30;
}

void bmpstring::Accept(visitor& v) const
{
    v.Visit(*this);
}

void bmpstring::Accept(visitor& v)
{
    v.Visit(*this);
}

} // namespace asn1_cv
