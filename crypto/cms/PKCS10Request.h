#pragma once

#include "crypto/asn1/pkcs10/CertificationRequest.h"
#include "crypto/cms/CertificateRequest.h"

#include <string>
#include <vector>

namespace certlib {

// A PKCS#10 certification request for an RSA key, signed by the caller. Call the setters once each,
// in this order: SetSubject, SetSubjectAltName, SetPublicKey, then sign GetCertificationRequestInfo,
// SetSignature and GetCertificationRequest. Octets travel as std::string.
//
// Every operation reports failure by throwing std::runtime_error (subject and alternative-name
// entries come from the enrolment server, so any of them can make a setter throw, and a getter
// throws when an earlier setter failed). The caller must catch std::exception around the whole
// build. A failed setter keeps what it filled so far.
class PKCS10Request : public CertificateRequest
{
public:
    PKCS10Request();

    void SetSubject(const std::vector<NameEntry>& entries);
    // One extensionRequest attribute holding a subjectAltName extension; replaces an earlier one.
    // At least one entry is needed.
    void SetSubjectAltName(const std::vector<NameEntry>& entries);
    // Big-endian magnitudes, as tokens and key stores give them; leading 00 octets are dropped.
    void SetPublicKey(const std::string& modulus, const std::string& publicExponent);
    // The DER of the CertificationRequestInfo: the octets to sign.
    std::string GetCertificationRequestInfo() const;
    // The contents octets of the signature algorithm's OID (sha1WithRSAEncryption for token keys,
    // sha256WithRSAEncryption for key-store keys) and the signature.
    void SetSignature(const std::string& algorithmOid, const std::string& signature);
    std::string GetCertificationRequest() const;

private:
    asn1_cv::pkcs10::CertificationRequest request_;
};

} // namespace certlib
