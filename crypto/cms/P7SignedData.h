#pragma once

#include "crypto/cms/P7Base.h"
#include "crypto/cms/P7SignerInfo.h"

#include <string>
#include <vector>

namespace P7 {

// id-signedData content over an inner content. The inner content is read once, at construction; it
// is not owned and must outlive this object. Certificates and signers are kept as copies; every
// GetContent/GetContentInfo encodes the current lists afresh. At most 32 certificates and 32
// signers can be encoded.
//
// Every operation throws std::runtime_error, its text beginning with the operation's name; a failed
// operation leaves the object as it was.
class P7SignedData : public P7Base
{
public:
    explicit P7SignedData(const P7Base* innerContent);

    // Keeps the certificate unless an equal one is present. Refuses octets that are not one DER
    // certificate (octets after it are ignored).
    void AddCertificate(const std::string& certificateDer);
    // Appends a copy: later changes to the caller's signer do not reach it.
    void AddSignerInfo(const P7SignerInfo& signer);
    // The octets the signer's key must sign.
    std::string GetDataToSign(const P7SignerInfo& signer) const;
    // SEQUENCE { id-signedData, [0] EXPLICIT SignedData }.
    std::string MakeContentInfo() const;

    // The inner content's octets, ContentInfo and type as copied at construction.
    const std::string& EncapsulatedContent() const { return content_; }
    const std::string& EncapsulatedContentInfo() const { return contentInfo_; }
    const std::string& EncapsulatedContentType() const { return contentType_; }

protected:
    std::string DoGetContent() const override;
    std::string DoGetContentInfo() const override;
    std::string DoGetContentType() const override;
    const P7Base* DoGetInnerContent() const override;

private:
    std::string content_;
    std::string contentInfo_;
    std::string contentType_;
    std::vector<std::string> certificates_;
    std::vector<P7SignerInfo> signers_;
    const P7Base* innerContent_;
};

} // namespace P7
