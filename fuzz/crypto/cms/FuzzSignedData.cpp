// The CMS and CAdES types: decode, encode, and decode the encoding again, which must give the same
// bytes. And the signed-data builder's certificate check: whatever it accepts is carried exactly
// as the first TLV of its input.
#include "crypto/asn1/Der.h"
#include "crypto/asn1/byte_buffer.h"
#include "crypto/cms/P7Data.h"
#include "crypto/cms/P7SignedData.h"
#include "crypto/cms/cades/SIGNATUREPOLICYID.h"
#include "crypto/cms/cades/SIGNINGCERTIFICATEV2.h"
#include "crypto/cms/pkcs7/SignedData.h"
#include "crypto/cms/pkcs7/SignerInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class T>
void RoundTrip(const asn1_cv::byte_buffer& input)
{
    T value;
    asn1_cv::byte_buffer encoded;
    try {
        asn1_cv::DecodeDer(input, value, 0);
        encoded = asn1_cv::EncodeDer(value, 0);
    } catch (const std::runtime_error&) {
        return;
    }
    T copy(value);
    Check(!(asn1_cv::EncodeDer(copy, 0) != encoded));

    T again;
    asn1_cv::DecodeDer(encoded, again, 0);
    Check(!(asn1_cv::EncodeDer(again, 0) != encoded));
}

void CarriedCertificate(const std::string& input)
{
    P7::P7Data data("content", false);
    P7::P7SignedData signedData(&data);
    try {
        signedData.AddCertificate(input);
    } catch (const std::runtime_error&) {
        return;
    }
    // version, digestAlgorithms, contentInfo, then [0] with the certificate alone.
    const asn1_cv::byte_buffer content(signedData.GetContent());
    const asn1_cv::byte_buffer certificates = content.GetContents().GetElement(3);
    const asn1_cv::byte_buffer first = asn1_cv::byte_buffer(input).GetElement(0);
    Check(!(certificates.GetContents() != first));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    const asn1_cv::byte_buffer input(data, static_cast<unsigned>(size));
    RoundTrip<asn1_cv::pkcs7::SignedData>(input);
    RoundTrip<asn1_cv::pkcs7::SignerInfo>(input);
    RoundTrip<SIGNINGCERTIFICATEV2>(input);
    RoundTrip<SIGNATUREPOLICYID>(input);
    CarriedCertificate(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
