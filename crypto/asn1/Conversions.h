#pragma once

#include "crypto/asn1/byte_buffer.h"

#include <cstdint>
#include <string>

namespace asn1_cv {

// Dotted object-identifier text to contents octets. False (out untouched) for a text it refuses:
// fewer than 2 or more than 16 arcs, an arc above 4294967294, a first arc above 2, a second arc
// above 39 under 0 or 1, or anything but digits and dots (a trailing dot is accepted).
bool StringToOid(const char* text, byte_buffer& out);
// As above; throws std::runtime_error "asn1_cv::StringToOid() failed". A text with an embedded
// NUL is refused instead of being read up to the NUL.
byte_buffer StringToOid(const std::string& text);

// Contents octets to dotted text. False (out untouched) for empty contents, contents that end
// inside an arc, and arcs wider than 32 bits.
bool OidToString(const byte_buffer& contents, byte_buffer& out);
// As above; throws std::runtime_error "asn1_cv::OidToString() failed".
std::string OidToString(const byte_buffer& contents);

byte_buffer EncodeBase128(std::uint32_t arc);

// BIT STRING contents for n named-bit flags, trailing zero bits dropped.
byte_buffer PackBits(int n, const bool* flags);
// The unused-bits octet followed by the bytes; a null buffer when unused is 8 or more.
byte_buffer BitStringContents(unsigned char unused, const byte_buffer& bytes);

// Minimal two's-complement contents, 1 to 4 octets.
byte_buffer IntegerContents(std::int32_t value);
// INTEGER contents of a non-negative big-endian magnitude (a 00 octet in front when its first
// octet has the high bit set).
byte_buffer UnsignedIntegerContents(const byte_buffer& magnitude);

} // namespace asn1_cv
