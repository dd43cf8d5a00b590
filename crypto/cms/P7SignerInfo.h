#pragma once

#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/pkcs7/IssuerAndSerialNumber.h"
#include "crypto/cms/P7SignatureType.h"
#include "crypto/cms/pkcs7/SignerInfo.h"

#include <string>

namespace P7 {
class P7Base;
}

// One signer of a SignedData whose private key lives elsewhere: the construction fixes the digest
// and the signed attributes, the caller signs GetSignedAttributes() and hands the signature back
// with SetSignature(). Copyable; a copy owns copies of everything.
//
// Every operation throws std::runtime_error, its text beginning with the operation's name.
class P7SignerInfo
{
public:
    // content: the signed-data object the signer will belong to. The signed attributes are
    // contentType, messageDigest, then copies of the extra attributes in their order.
    P7SignerInfo(P7SignatureType type, const P7::P7Base& content,
                 const asn1_cv::pkcs6::Attributes& extraAttributes);

    // Takes issuer and serial number from the signer's certificate and keeps the signature. A
    // failure leaves the signer unchanged.
    void SetSignature(const std::string& certificateDer, const std::string& signature);
    // The DER of the signed-attribute SET (tag 31): the octets the signer's key must sign.
    std::string GetSignedAttributes() const;
    void GetSignerInfo(asn1_cv::pkcs7::SignerInfo& target) const;
    // Contents octets of the digest algorithm's OID.
    std::string GetDigestAlgorithm() const;
    bool UsesSignedAttributes() const { return useSignedAttributes_; }

private:
    void Init(const P7::P7Base& content, const asn1_cv::pkcs6::Attributes& extraAttributes);
    std::string GetSignatureAlgorithm() const;

    P7SignatureType type_;
    asn1_cv::pkcs6::Attributes signedAttributes_;
    asn1_cv::pkcs7::IssuerAndSerialNumber issuerAndSerial_;
    std::string signature_;
    bool signatureSet_ = false;
    bool useSignedAttributes_ = true;
};
