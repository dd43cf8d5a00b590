/*
 * Public accessors of a CMS content that forward to the protected virtual Do hooks each content
 * class overrides.
 */
#include "crypto/cms/P7Base.h"

namespace P7 {

P7Base::~P7Base() = default;

std::string P7Base::GetContent() const
{
    return DoGetContent();
}

std::string P7Base::GetContentInfo() const
{
    return DoGetContentInfo();
}

std::string P7Base::GetContentType() const
{
    return DoGetContentType();
}

const P7Base* P7Base::GetInnerContent() const
{
    return DoGetInnerContent();
}

} // namespace P7
