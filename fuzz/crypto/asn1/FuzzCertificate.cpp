// The strict certificate reader, and the lenient decoder on the same type followed by an encoding
// of whatever it filled in.
#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerDecoder.h"
#include "crypto/asn1/X509Certificate.h"
#include "crypto/asn1/pkcs6/Certificate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    const asn1_cv::byte_buffer input(data, static_cast<unsigned>(size));

    try {
        asn1_cv::X509Certificate certificate(input);
        // Accepted input is exactly what the library writes, also from a copy.
        asn1_cv::pkcs6::Certificate copy(certificate.GetCertificate());
        Check(!(asn1_cv::EncodeDer(copy, 0) != input));
        asn1_cv::EncodeDer(certificate.GetIssuer(), 0);
    } catch (const std::runtime_error&) {
    }

    asn1_cv::pkcs6::Certificate lenient;
    asn1_cv::DerDecoder decoder;
    try {
        decoder(input, lenient, false);
    } catch (const std::runtime_error&) {
    }
    try {
        asn1_cv::EncodeDer(lenient, 0);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
