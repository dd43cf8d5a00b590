#pragma once

#include "crypto/asn1/byte_buffer.h"

namespace asn1_cv {

// Single-TLV builders used by the CMS and CAdES builders beside those of the ASN.1 library.

// OBJECT IDENTIFIER TLV (06) around contents octets.
byte_buffer EncodeOid(const byte_buffer& contents);
// As above for NUL-terminated contents octets (no arc of such contents holds a 00 octet).
byte_buffer EncodeOid(const char* contents);
// SEQUENCE TLV (30) around the contents.
byte_buffer EncodeSequence(const byte_buffer& contents);
// IA5String TLV (16) of a NUL-terminated text; the characters are not checked.
byte_buffer EncodeIa5String(const char* text);

} // namespace asn1_cv
