#pragma once

#include <string>

namespace P7 {

// A CMS content. Octet strings (content, DER) travel as std::string holding raw octets; the content
// type as dotted OID text.
class P7Base
{
public:
    virtual ~P7Base();

    // The content octets: the data itself, or the DER of a SignedData.
    std::string GetContent() const;
    // The DER of the ContentInfo that wraps this content.
    std::string GetContentInfo() const;
    std::string GetContentType() const;
    // The encapsulated content; data is its own.
    const P7Base* GetInnerContent() const;

protected:
    P7Base() = default;
    P7Base(const P7Base&) = default;
    P7Base& operator=(const P7Base&) = default;

    virtual std::string DoGetContent() const = 0;
    virtual std::string DoGetContentInfo() const = 0;
    virtual std::string DoGetContentType() const = 0;
    virtual const P7Base* DoGetInnerContent() const = 0;
};

} // namespace P7
