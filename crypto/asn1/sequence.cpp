/*
 * Gives SEQUENCE its kind code 2, universal tag 16, default size bounds 0..2147483647 and visitor
 * dispatch. Fixed members are registered through component. A dynamic instance is the base of the
 * SEQUENCE OF template, and that template copies its items instead of having them remapped.
 */
#include "crypto/asn1/sequence.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

sequence::sequence() : dynamic(false)
{
    minSize = 0;
    maxSize = 2147483647;
}

// The items of a dynamic list are heap objects: the template copies them itself.
sequence::sequence(const sequence& other)
    : composite(other, !other.dynamic,
                "asn1_cv::sequence::sequence() : Component must be member variable of instance"),
      dynamic(other.dynamic)
{
}

int sequence::GetKind() const
{
    return 2;
}

const char* sequence::GetTypeName() const
{
    return "SEQUENCE";
}

int sequence::GetUniversalTag() const
{
    return 16;
}

void sequence::Accept(visitor& v) const
{
    v.Visit(*this);
}

void sequence::Accept(visitor& v)
{
    v.Visit(*this);
}

void sequence::Describe(std::ostream& os) const
{
    // For example, three items with bounds 1..2147483647 and tag, tagging and optionality unset
    // print "(3) SIZE(1..2147483647)".
    os << "(" << count << ") SIZE(" << minSize << ".." << maxSize << ")";
    primitive::Describe(os);
}

primitive& sequence::component(primitive& member, int memberTagging)
{
    return Register(member, memberTagging, "asn1_cv::sequence::component() : Too many components",
                    "asn1_cv::sequence::component() : Component must be member variable of instance");
}

} // namespace asn1_cv
