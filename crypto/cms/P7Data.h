#pragma once

#include "crypto/cms/P7Base.h"

#include <string>

namespace P7 {

// id-data content. Detached data is left out of its ContentInfo; signers still digest it.
class P7Data : public P7Base
{
public:
    P7Data(std::string content, bool detached);

protected:
    std::string DoGetContent() const override;
    std::string DoGetContentInfo() const override;
    std::string DoGetContentType() const override;
    const P7Base* DoGetInnerContent() const override;

private:
    std::string content_;
    bool detached_;
};

} // namespace P7
