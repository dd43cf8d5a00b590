#pragma once

#include "crypto/asn1/byte_buffer.h"

namespace asn1_cv {

class primitive;

// One TLV: the identifier octet, the minimal definite length, the contents. Throws std::bad_alloc
// when the result cannot be held.
byte_buffer EncodeTlv(unsigned char identifier, const byte_buffer& contents);
// Writes the identifier and length octets of a TLV with `length` contents octets into header and
// returns their number (2 to kMaxTlvHeader).
constexpr unsigned kMaxTlvHeader = 6;
unsigned WriteTlvHeader(unsigned char identifier, unsigned length, unsigned char* header);

// 0: no header of its own (untagged CHOICE); 1: one header (the universal tag, or the own tag in
// its place); 2: the own tag around a header with the universal tag (EXPLICIT).
int GetTaggingMode(const primitive& value);
// The identifier octet of a value in mode 1.
unsigned char WriteHeaderOctet(const primitive& value);
// The outer (own tag) and inner (universal tag) identifier octets of a value in mode 2.
void WriteExplicitHeaderOctets(const primitive& value, unsigned char& outer, unsigned char& inner);

// Mode 0 is the program's; modes 1 and 2 write a trace of the coded values (including their
// contents) to std::clog and are meant for a developer's eyes only.
byte_buffer EncodeDer(const primitive& value, int mode);
void DecodeDer(const byte_buffer& der, primitive& value, int mode);

// Whether the value, as decoded from `der`, encodes to exactly those octets again. The decoder is
// lenient (long-form lengths, name value types outside the DirectoryString alternatives); a strict
// reader takes only input that passes this check, so what it hands on is what it read.
bool EncodesBackTo(const primitive& value, const byte_buffer& der);

} // namespace asn1_cv
