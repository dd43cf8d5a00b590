#pragma once

#include "crypto/asn1/byte_buffer.h"
#include "crypto/asn1/pkcs6/Certificate.h"

#include <string>

namespace cmsdetail {

// Decodes a certificate as the library does and returns its first TLV, the octets that the output
// will carry. The decoder is lenient, so input that it would write back differently (long-form
// lengths, a cut-short certificate) is refused here: the output would otherwise carry other octets
// than the signer's certificate, breaking its signature and any hash taken of it. Octets after the
// first TLV, as tokens pad their certificate values, are ignored. Throws std::runtime_error.
asn1_cv::byte_buffer DecodeCertificateDer(const std::string& der, asn1_cv::pkcs6::Certificate& certificate);

} // namespace cmsdetail
