/*
 * Holds raw octets as an id-data content. The content octets are returned unchanged, the
 * ContentInfo is rebuilt on every call, and the content serves as its own inner content.
 */
#include "crypto/cms/P7Data.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/cms/CmsTlvHelpers.h"

#include <utility>

namespace P7 {

P7Data::P7Data(std::string content, bool detached) : content_(std::move(content)), detached_(detached) {}

std::string P7Data::DoGetContent() const
{
    return content_;
}

// SEQUENCE { id-data, [0] EXPLICIT OCTET STRING content }, or SEQUENCE { id-data } when detached.
std::string P7Data::DoGetContentInfo() const
{
    asn1_cv::byte_buffer body = asn1_cv::EncodeOid(asn1_cv::StringToOid(DoGetContentType()));
    // Detached data adds no [0] element, so the ContentInfo holds only the type OID.
    if (!detached_)
        body += asn1_cv::EncodeContextTag(0, asn1_cv::EncodeOctetString(asn1_cv::byte_buffer(content_)));
    return asn1_cv::EncodeSequence(body).toString();
}

std::string P7Data::DoGetContentType() const
{
    return asn1_cv::oid::idData;
}

const P7Base* P7Data::DoGetInnerContent() const
{
    // Returning itself means GetInnerContent on data never yields null.
    return this;
}

} // namespace P7
