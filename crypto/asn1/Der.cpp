/*
 * Lays out DER TLVs and the identifier octets of a primitive value according to its tagging. It
 * also wraps DerEncoder and DerDecoder in EncodeDer and DecodeDer, which turn a failed run into
 * std::runtime_error. The mode from GetTaggingMode decides which header writer applies:
 * WriteHeaderOctet for one header, WriteExplicitHeaderOctets for an outer and inner pair.
 * EncodesBackTo re-encodes a decoded value to compare it with its input.
 */
#include "crypto/asn1/Der.h"

#include "crypto/asn1/DerDecoder.h"
#include "crypto/asn1/DerEncoder.h"
#include "crypto/asn1/primitive.h"

#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

namespace asn1_cv {

unsigned WriteTlvHeader(unsigned char identifier, unsigned length, unsigned char* header)
{
    unsigned headerLength = 0;
    header[headerLength++] = identifier;
    if (length < 0x80) {
        header[headerLength++] = static_cast<unsigned char>(length);
        return headerLength;
    }
    // Long form: 0x80 plus the count of length octets, then the length big-endian in the fewest
    // octets. Example: 300 gives 82 01 2C; at most 1 + 1 + 4 octets are written, which is
    // kMaxTlvHeader.
    unsigned octets = length <= 0xFFu ? 1 : length <= 0xFFFFu ? 2 : length <= 0xFFFFFFu ? 3 : 4;
    header[headerLength++] = static_cast<unsigned char>(0x80 + octets);
    while (octets > 0)
        header[headerLength++] = static_cast<unsigned char>(length >> (8 * --octets));
    return headerLength;
}

byte_buffer EncodeTlv(unsigned char identifier, const byte_buffer& contents)
{
    const unsigned length = contents.length();
    unsigned char header[kMaxTlvHeader];
    const unsigned headerLength = WriteTlvHeader(identifier, length, header);

    // A TLV that cannot be held is an error, never a silently shortened encoding.
    const std::uint64_t total = std::uint64_t{headerLength} + length;
    byte_buffer result;
    if (total > byte_buffer::kMaxLength || !result.allocate(static_cast<unsigned>(total)))
        throw std::bad_alloc();
    std::memcpy(result.WritableData(), header, headerLength);
    if (length != 0)
        std::memcpy(result.WritableData() + headerLength, contents.data(), length);
    // The length is set only once header and contents are both in place.
    result.length_ = static_cast<unsigned>(total);
    return result;
}

int GetTaggingMode(const primitive& value)
{
    const bool isChoice = value.GetKind() == 1;
    // For a universal-class value, an untagged CHOICE writes no header, since its chosen
    // alternative brings one; any other value writes its universal tag.
    if (value.tagClass == 0)
        return isChoice ? 0 : 1;
    // An explicitly tagged CHOICE needs only its own tag around the alternative's header, while
    // other explicit values get their own tag and then the universal one. A tag without explicit
    // tagging takes the universal tag's place.
    if (value.tagging == 2 || value.IsForcedExplicit())
        return isChoice ? 1 : 2;
    return 1;
}

namespace {

unsigned ClassBits(const primitive& value)
{
    // The class goes into the top two bits: tagClass 2 gives 0x80.
    return (static_cast<unsigned>(value.tagClass) & 3u) << 6;
}

} // namespace

unsigned char WriteHeaderOctet(const primitive& value)
{
    const unsigned tag = value.tagClass != 0 ? static_cast<unsigned>(value.tagNumber)
                                             : static_cast<unsigned>(value.GetUniversalTag());
    // 0x20 marks a constructed encoding, and tag numbers are ORed into the low five bits as they
    // are. Kind 1 reaches this mode only when tagged, so it takes its own tag number. Example:
    // tagClass 2, tag number 0 and kind 2 give 0xA0.
    switch (value.GetKind()) {
    case 1:
        return static_cast<unsigned char>(ClassBits(value) | static_cast<unsigned>(value.tagNumber) | 0x20u);
    case 2:
        return static_cast<unsigned char>(ClassBits(value) | tag | 0x20u);
    default:
        return static_cast<unsigned char>(ClassBits(value) | tag);
    }
}

void WriteExplicitHeaderOctets(const primitive& value, unsigned char& outer, unsigned char& inner)
{
    // The outer header always wraps a whole TLV, so it is constructed; the inner one is
    // constructed only for kind 2. Example: tagClass 2 and tag number 1 give an outer A1.
    outer = static_cast<unsigned char>(ClassBits(value) | static_cast<unsigned>(value.tagNumber) | 0x20u);
    const auto universal = static_cast<unsigned>(value.GetUniversalTag());
    inner = static_cast<unsigned char>(value.GetKind() == 2 ? (universal | 0x20u) : universal);
}

byte_buffer EncodeDer(const primitive& value, int mode)
{
    byte_buffer out;
    bool encoded = false;
    try {
        DerEncoder encoder;
        // Mode 2 asks the encoder to trace its work.
        encoded = encoder(value, out, mode == 2);
    } catch (const std::exception& e) {
        // Mode 0 keeps the exception's message in the error it throws; the other modes log the
        // message and go on to the failure path.
        if (mode == 0)
            throw std::runtime_error(std::string("asn1_cv::EncodeDer() : Encoding failed: ") + e.what());
        std::clog << "Encoding failed with exception: " << e.what() << std::endl;
    }
    if (encoded)
        return out;
    // Mode 1 reruns the encoding with tracing into a discarded buffer, so the log shows where it
    // fails; the call still throws afterwards.
    if (mode == 1) {
        std::clog << "Encoding failed." << std::endl;
        std::clog << "Output of 2nd DER encoding:" << std::endl;
        DerEncoder second;
        byte_buffer ignored;
        const bool again = second(value, ignored, true);
        std::clog << (again ? "2nd encoding succeeded" : "2nd encoding failed") << std::endl;
    }
    throw std::runtime_error("asn1_cv::EncodeDer() : Encoding failed");
}

bool EncodesBackTo(const primitive& value, const byte_buffer& der)
{
    const byte_buffer encoded = EncodeDer(value, 0);
    // Lengths are compared first, and memcmp is skipped for two empty buffers. A value that cannot
    // be encoded throws from EncodeDer rather than giving false.
    return encoded.length() == der.length() &&
           (der.length() == 0 || std::memcmp(encoded.data(), der.data(), der.length()) == 0);
}

void DecodeDer(const byte_buffer& der, primitive& value, int mode)
{
    bool decoded = false;
    try {
        DerDecoder decoder;
        decoded = decoder(der, value, mode == 2);
    } catch (const std::exception& e) {
        if (mode == 0)
            throw std::runtime_error(std::string("asn1_cv::DecodeDer() : Decoding failed: ") + e.what());
        std::clog << "Decoding failed with exception: " << e.what() << std::endl;
    }
    if (decoded)
        return;
    // The traced rerun decodes into the same `value`, and the call throws whatever the rerun
    // returns.
    if (mode == 1) {
        std::clog << "Decoding failed." << std::endl;
        std::clog << "Output of 2nd DER decoding:" << std::endl;
        DerDecoder second;
        const bool again = second(der, value, true);
        std::clog << (again ? "2nd decoding succeeded" : "2nd decoding failed") << std::endl;
    }
    throw std::runtime_error("asn1_cv::DecodeDer() : Decoding failed");
}

} // namespace asn1_cv
