// The request and CMS-related types: decode, encode, and decode the encoding again, which must
// give the same bytes.
#include "crypto/asn1/Der.h"
#include "crypto/asn1/RFC2459/GeneralNames.h"
#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/RFC4043/PermanentIdentifier.h"
#include "crypto/asn1/pkcs10/CertificationRequest.h"
#include "crypto/asn1/pkcs6/Attributes.h"
#include "crypto/asn1/pkcs6/RSAPublicKey.h"
#include "crypto/asn1/pkcs7/IssuerAndSerialNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

// Aborting turns a failed property into a crash that the fuzzer records.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// If decoding succeeds, the value must encode the same way from a copy, and decoding that encoding
// must give a value that encodes to the same bytes.
template <class T>
void RoundTrip(const asn1_cv::byte_buffer& input)
{
    T value;
    asn1_cv::byte_buffer encoded;
    try {
        asn1_cv::DecodeDer(input, value, 0);
        encoded = asn1_cv::EncodeDer(value, 0);
    } catch (const std::runtime_error&) {
        // A `runtime_error` during the first decode or encode means the input is rejected for this
        // type, and nothing more is checked.
        return;
    }
    // The copy must encode exactly as the original, so copying cannot drop or change anything that
    // encoding uses.
    T copy(value);
    Check(!(asn1_cv::EncodeDer(copy, 0) != encoded));

    T again;
    // This decode is outside the `try`, so an exception from reading the library's own encoding
    // escapes and is reported as a crash.
    asn1_cv::DecodeDer(encoded, again, 0);
    Check(!(asn1_cv::EncodeDer(again, 0) != encoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    const asn1_cv::byte_buffer input(data, static_cast<unsigned>(size));
    // Each type gets the same bytes; one type rejecting them does not stop the others.
    RoundTrip<asn1_cv::pkcs10::CertificationRequest>(input);
    RoundTrip<asn1_cv::RFC2459::GeneralNames>(input);
    RoundTrip<asn1_cv::RFC2459::Name>(input);
    RoundTrip<asn1_cv::pkcs6::Attributes>(input);
    RoundTrip<asn1_cv::pkcs7::IssuerAndSerialNumber>(input);
    RoundTrip<asn1_cv::RFC4043::PermanentIdentifier>(input);
    RoundTrip<asn1_cv::pkcs6::RSAPublicKey>(input);
    return 0;
}
