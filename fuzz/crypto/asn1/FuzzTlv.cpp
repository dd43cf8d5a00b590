// The TLV walk and the conversions over raw bytes: the paths that read certificate bytes and the
// Java Card secure-messaging blob before any type is involved.
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborting turns a failed property into a crash that the fuzzer records with the input that caused
// it.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Walk(const asn1_cv::byte_buffer& input, int depth)
{
    // Any one walk reads at most 64 elements per level and descends at most 8 levels, so deeply
    // nested or very long inputs stay bounded.
    const unsigned count = input.CountElements();
    // The index runs one past the last element, so the loop also checks that asking for element
    // `count` gives a null buffer.
    for (unsigned i = 0; i <= count && i < 64; ++i) {
        const asn1_cv::byte_buffer element = input.GetElement(static_cast<int>(i));
        Check(element.IsNull() == (i == count));
        if (element.IsNull())
            continue;
        // Each element must lie wholly inside the buffer it was taken from.
        Check(element.data() >= input.data() &&
              element.data() + element.length() <= input.data() + input.length());
        const asn1_cv::byte_buffer contents = element.GetContents();
        // The contents are part of the element, so they can never be longer than the element
        // itself.
        Check(contents.length() <= element.length());
        if (depth < 8)
            Walk(contents, depth + 1);
    }
}

// A canonical OID survives the text round trip unchanged.
void CheckOidRoundTrip(const asn1_cv::byte_buffer& contents, const std::string& text)
{
    int arcs = 1;
    bool canonical = true;
    bool startOfArc = true;
    for (unsigned i = 0; i < contents.length(); ++i) {
        const unsigned char octet = contents.data()[i];
        if (startOfArc && octet == 0x80)
            canonical = false;
        startOfArc = (octet & 0x80) == 0;
        arcs += startOfArc ? 1 : 0;
    }
    if (!canonical || arcs > 16 || text.find("4294967295") != std::string::npos)
        return;
    asn1_cv::byte_buffer back;
    Check(asn1_cv::StringToOid(text.c_str(), back));
    Check(!(back != contents));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped, which also keeps the size within the unsigned length the
    // buffer takes.
    if (size > 1u << 20)
        return 0;
    const asn1_cv::byte_buffer input(data, static_cast<unsigned>(size));

    // The result is discarded; the call is made only to run its own read of the bytes.
    input.FirstByte();
    const asn1_cv::byte_buffer contents = input.GetContents();
    Check(contents.length() <= input.length());
    Walk(input, 0);

    bool flags[24];
    // The bits unpacked from `contents` are overwritten by those from `input` on the next line.
    // Only the second set goes through the pack-and-unpack check.
    contents.UnpackBits(24, flags);
    input.UnpackBits(24, flags);
    const asn1_cv::byte_buffer packed = asn1_cv::PackBits(24, flags);
    bool again[24];
    packed.UnpackBits(24, again);
    // Packing 24 flags and unpacking them again must give back the same 24 values.
    Check(std::memcmp(flags, again, sizeof flags) == 0);

    asn1_cv::byte_buffer text;
    // The OID check runs only for byte strings that `OidToString` accepts.
    if (asn1_cv::OidToString(input, text))
        CheckOidRoundTrip(input, text.toString());

    std::string asText(reinterpret_cast<const char*>(data), size);
    asn1_cv::byte_buffer oid;
    // `c_str()` stops at the first NUL byte, so only the text before it is parsed as a dotted OID.
    if (asn1_cv::StringToOid(asText.c_str(), oid)) {
        asn1_cv::byte_buffer back;
        // Any OID built from text must convert back to text.
        Check(asn1_cv::OidToString(oid, back));
    }

    const asn1_cv::byte_buffer hex = asn1_cv::byte_buffer::toHex(input, "%.2X", 16);
    const asn1_cv::byte_buffer bytes = asn1_cv::byte_buffer::FromHex(input);
    // Two hex digits make one byte, so decoding can never give more than half as many bytes as
    // there are input characters.
    Check(bytes.length() <= input.length() / 2);
    const asn1_cv::byte_buffer plain = asn1_cv::byte_buffer::toHex(input, "%.2X", -1);
    // The hex form written with a width of -1 must decode back to exactly the input bytes.
    Check(!(asn1_cv::byte_buffer::FromHex(plain) != input));

    if (size >= 4) {
        std::int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        const asn1_cv::byte_buffer integer = asn1_cv::IntegerContents(value);
        // Any 32-bit value, negative ones included, encodes as an INTEGER body of one to four
        // bytes.
        Check(integer.length() >= 1 && integer.length() <= 4);
    }
    // These three calls are exercised only for crashes; their results are not checked.
    asn1_cv::UnsignedIntegerContents(input);
    asn1_cv::BitStringContents(size > 0 ? data[0] : 0, input);
    asn1_cv::EncodeTlv(size > 0 ? data[0] : 0x04, input).GetContents();
    return 0;
}
