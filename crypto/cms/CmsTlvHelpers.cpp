/*
 * Small single-TLV builders that pass fixed tags to EncodeTlv. The char-pointer overloads take the
 * octets up to the terminating NUL, measured with strlen.
 */
#include "crypto/cms/CmsTlvHelpers.h"

#include "crypto/asn1/Der.h"
#include "crypto/asn1/TlvHelpers.h"

#include <cstring>

namespace asn1_cv {

byte_buffer EncodeOid(const byte_buffer& contents)
{
    return EncodeTlv(0x06, contents);
}

byte_buffer EncodeOid(const char* contents)
{
    return EncodeOid(byte_buffer(contents, static_cast<unsigned>(std::strlen(contents))));
}

byte_buffer EncodeSequence(const byte_buffer& contents)
{
    return EncodeTlv(0x30, contents);
}

byte_buffer EncodeIa5String(const char* text)
{
    return EncodeIa5String(byte_buffer(text, static_cast<unsigned>(std::strlen(text))));
}

} // namespace asn1_cv
