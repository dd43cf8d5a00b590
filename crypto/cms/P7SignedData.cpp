/*
 * Builds a CMS SignedData over an inner content whose octets, ContentInfo and type are copied at
 * construction. Certificates are stored as the first TLV of their input, after a DER re-encoding
 * check, with duplicates dropped; signers are stored as copies. DoGetContent assembles a
 * SignedData from these lists on every call and DER-encodes it, and MakeContentInfo wraps that
 * result in an id-signedData ContentInfo. Adding, GetDataToSign and encoding run inside
 * RunWrapped, so errors carry the operation's name.
 */
#include "crypto/cms/P7SignedData.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/cms/CertificateDer.h"
#include "crypto/cms/CmsTlvHelpers.h"
#include "crypto/cms/ExceptionWrap.h"
#include "crypto/cms/pkcs7/SignedData.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace P7 {

namespace {

using asn1_cv::byte_buffer;

// Sizes beyond the library's 32 items must still fail there, never wrap around.
unsigned ItemCount(std::size_t size)
{
    return static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<unsigned>::max()));
}

// Throws before any initializer dereferences a null inner content.
const P7Base& Checked(const P7Base* content)
{
    if (content == nullptr)
        throw std::runtime_error("P7SignedData::P7SignedData() : No inner content");
    return *content;
}

} // namespace

// Checked guards only the first initializer. This holds because content_ is declared first, and
// members are initialized in declaration order.
P7SignedData::P7SignedData(const P7Base* innerContent)
    : content_(Checked(innerContent).GetContent()), contentInfo_(innerContent->GetContentInfo()),
      contentType_(innerContent->GetContentType()), innerContent_(innerContent)
{
}

void P7SignedData::AddCertificate(const std::string& certificateDer)
{
    cmsdetail::RunWrapped("P7SignedData::AddCertificate() : ", [&] {
        asn1_cv::pkcs6::Certificate certificate;
        // If decoding or the DER check throws, nothing is pushed and the list is unchanged.
        const std::string canonical = cmsdetail::DecodeCertificateDer(certificateDer, certificate).toString();
        // Duplicates are compared on the stored octets, so the same certificate given twice with
        // different trailing padding is kept once.
        if (std::find(certificates_.begin(), certificates_.end(), canonical) == certificates_.end())
            certificates_.push_back(canonical);
    });
}

void P7SignedData::AddSignerInfo(const P7SignerInfo& signer)
{
    cmsdetail::RunWrapped("P7SignedData::AddSignerInfo() : ", [&] { signers_.push_back(signer); });
}

std::string P7SignedData::GetDataToSign(const P7SignerInfo& signer) const
{
    // The octets come from the signer's GetSignedAttributes.
    return cmsdetail::RunWrapped("P7SignedData::GetDataToSign() : ",
                                 [&] { return signer.GetSignedAttributes(); });
}

std::string P7SignedData::DoGetContent() const
{
    return cmsdetail::RunWrapped("P7SignedData::DoGetContent() : ", [&] {
        asn1_cv::pkcs7::SignedData signedData;
        // Version 1 when the encapsulated type text equals id-data, otherwise 3.
        signedData.version.value = asn1_cv::IntegerContents(contentType_ == asn1_cv::oid::idData ? 1 : 3);
        signedData.contentInfo.value = byte_buffer(contentInfo_);

        if (!certificates_.empty()) {
            signedData.certificates.present = true;
            signedData.certificates.SetNumComponents(ItemCount(certificates_.size()));
            for (unsigned i = 0; i < certificates_.size(); ++i) {
                asn1_cv::pkcs6::ExtendedCertificateOrCertificate& item =
                    signedData.certificates.GetComponent(i);
                // Each stored certificate is decoded again into its item, and its certificate
                // alternative is marked selected.
                asn1_cv::DecodeDer(byte_buffer(certificates_[i]), item.certificate, 0);
                item.certificate.selected = true;
            }
        }

        // One digestAlgorithms entry per distinct digest, in the order the signers first use it.
        std::vector<std::string> digests;
        // For example, signers whose digests are A, B, A give signerInfos for all three and
        // digestAlgorithms A, B.
        signedData.signerInfos.SetNumComponents(ItemCount(signers_.size()));
        for (unsigned i = 0; i < signers_.size(); ++i) {
            signers_[i].GetSignerInfo(signedData.signerInfos.GetComponent(i));
            const std::string digest = signers_[i].GetDigestAlgorithm();
            if (std::find(digests.begin(), digests.end(), digest) == digests.end())
                digests.push_back(digest);
        }
        signedData.digestAlgorithms.SetNumComponents(ItemCount(digests.size()));
        for (unsigned i = 0; i < digests.size(); ++i) {
            asn1_cv::pkcs::DigestAlgorithmIdentifier& algorithm = signedData.digestAlgorithms.GetComponent(i);
            algorithm.algorithm.value = byte_buffer(digests[i]);
            // Every digest algorithm carries NULL parameters.
            algorithm.parameters.value = asn1_cv::EncodeNull();
        }

        return asn1_cv::EncodeDer(signedData, 0).toString();
    });
}

std::string P7SignedData::MakeContentInfo() const
{
    // Encodes the current lists afresh, so signers or certificates added since the last call are
    // included.
    const byte_buffer signedData(DoGetContent());
    const byte_buffer body = asn1_cv::EncodeOid(asn1_cv::StringToOid(DoGetContentType())) +
                             asn1_cv::EncodeContextTag(0, signedData);
    return asn1_cv::EncodeSequence(body).toString();
}

std::string P7SignedData::DoGetContentInfo() const
{
    return MakeContentInfo();
}

std::string P7SignedData::DoGetContentType() const
{
    return asn1_cv::oid::idSignedData;
}

const P7Base* P7SignedData::DoGetInnerContent() const
{
    // The pointer given at construction, which this object does not own.
    return innerContent_;
}

} // namespace P7
