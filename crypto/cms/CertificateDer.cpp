/*
 * Decodes a certificate from raw octets, then accepts it only if re-encoding the decoded value
 * reproduces exactly the first element's octets.
 */
#include "crypto/cms/CertificateDer.h"

#include "crypto/asn1/Der.h"

#include <stdexcept>

namespace cmsdetail {

asn1_cv::byte_buffer DecodeCertificateDer(const std::string& der, asn1_cv::pkcs6::Certificate& certificate)
{
    const asn1_cv::byte_buffer input(der);
    asn1_cv::DecodeDer(input, certificate, 0);
    const asn1_cv::byte_buffer first = input.GetElement(0);
    if (!asn1_cv::EncodesBackTo(certificate, first))
        throw std::runtime_error("Certificate is not in DER: its re-encoding differs");
    return first;
}

} // namespace cmsdetail
