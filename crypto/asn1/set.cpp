#include "crypto/asn1/set.h"

#include "crypto/asn1/visitor.h"

#include <ostream>

namespace asn1_cv {

set::set() : dynamic(false)
{
    minSize = 0;
    maxSize = 2147483647;
}

// The items of a dynamic list are heap objects: the template copies them itself.
set::set(const set& other)
    : composite(other, !other.dynamic, "asn1_cv::set::set() : Component must be member variable of instance"),
      dynamic(other.dynamic)
{
}

int set::GetKind() const
{
    return 2;
}

const char* set::GetTypeName() const
{
    return "SET";
}

int set::GetUniversalTag() const
{
    return 17;
}

void set::Accept(visitor& v) const
{
    v.Visit(*this);
}

void set::Accept(visitor& v)
{
    v.Visit(*this);
}

void set::Describe(std::ostream& os) const
{
    os << "(" << count << ") SIZE(" << minSize << ".." << maxSize << ")";
    primitive::Describe(os);
}

// SET members register through the same rule and texts as SEQUENCE members.
primitive& set::component(primitive& member, int memberTagging)
{
    return Register(member, memberTagging, "asn1_cv::sequence::component() : Too many components",
                    "asn1_cv::sequence::component() : Component must be member variable of instance");
}

} // namespace asn1_cv
