#pragma once

#include "crypto/asn1/byte_buffer.h"

namespace asn1_cv {

// Single-TLV builders for DER assembled by hand. The contents are not checked against the string
// type's character set.
byte_buffer EncodeNull();
// The contents wrapped in a constructed context tag [n], n below 31.
byte_buffer EncodeContextTag(int n, const byte_buffer& contents);
// As EncodeContextTag, but empty contents are returned unchanged, without a wrapper.
byte_buffer EncodeContextTagIfPresent(int n, const byte_buffer& contents);
byte_buffer EncodeIa5String(const byte_buffer& contents);
byte_buffer EncodeOctetString(const byte_buffer& contents);
byte_buffer EncodePrintableString(const byte_buffer& contents);
byte_buffer EncodeUtf8String(const byte_buffer& contents);

} // namespace asn1_cv
