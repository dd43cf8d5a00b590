#pragma once

#include "crypto/asn1/RFC2459/GeneralNames.h"
#include "crypto/asn1/RFC2459/RDNSequence.h"
#include "crypto/asn1/byte_buffer.h"
#include "crypto/cms/NameEntry.h"

#include <map>
#include <string>
#include <vector>

namespace certlib {

// What a request builder needs whatever the request format: the table of subject attribute names,
// and the filling of a Name and of GeneralNames from entries. Entries come from the enrolment
// server's order data; every failure throws std::runtime_error.
class CertificateRequest
{
public:
    CertificateRequest();
    virtual ~CertificateRequest();

    // "IA5String", "PrintableString", "UTF8String", "OCTET STRING" (exact, case-sensitive).
    static StringType StringTypeFromName(const std::string& name);
    // The same without "OCTET STRING": the string types a DirectoryString can take.
    static StringType DirectoryStringTypeFromName(const std::string& name);

    // One single-valued RDN per entry, in list order; at most 32 entries.
    void SetRDNSequence(const std::vector<NameEntry>& entries, asn1_cv::RFC2459::RDNSequence& sequence) const;
    // Appends one general name per entry; at most 32 names in all.
    virtual void FillSubjectAltName(const std::vector<NameEntry>& entries,
                                    asn1_cv::RFC2459::GeneralNames& names) const;

protected:
    void InitAttributeMap();

    // Attribute name to the contents octets of its OID.
    std::map<std::string, asn1_cv::byte_buffer> attributeMap_;
};

} // namespace certlib
