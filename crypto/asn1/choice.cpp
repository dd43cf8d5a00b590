/*
 * Gives CHOICE its kind code 1, the type name and visitor dispatch on top of composite, with size
 * bounds 0..1. Alternatives are registered by address through component, and the copy constructor
 * re-points them at the copy's own members.
 */
#include "crypto/asn1/choice.h"

#include "crypto/asn1/visitor.h"

namespace asn1_cv {

choice::choice()
{
    minSize = 0;
    maxSize = 1;
}

// This copy always remaps, so each registered alternative must lie above the instance or the copy
// throws.
choice::choice(const choice& other)
    : composite(other, true, "asn1_cv::choice::choice() : Component must be member variable of instance")
{
}

int choice::GetKind() const
{
    return 1;
}

const char* choice::GetTypeName() const
{
    return "CHOICE";
}

int choice::GetUniversalTag() const
{
    return 0;
}

void choice::Accept(visitor& v) const
{
    v.Visit(*this);
}

void choice::Accept(visitor& v)
{
    v.Visit(*this);
}

primitive& choice::component(primitive& member, int memberTagging)
{
    return Register(member, memberTagging, "asn1_cv::choice::component() : Too many components",
                    "asn1_cv::choice::component() : Component must be member variable of instance");
}

} // namespace asn1_cv
