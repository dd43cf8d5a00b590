/*
 * Builds single TLVs through EncodeTlv, each with a fixed identifier octet: NULL 0x05 with no
 * contents, OCTET STRING 0x04, UTF8String 0x0C, PrintableString 0x13 and IA5String 0x16.
 */
#include "crypto/asn1/TlvHelpers.h"

#include "crypto/asn1/Der.h"

namespace asn1_cv {

byte_buffer EncodeNull()
{
    return EncodeTlv(0x05, byte_buffer());
}

byte_buffer EncodeContextTag(int n, const byte_buffer& contents)
{
    // 0xA0 is the constructed context-specific identifier, so n of 2 gives 0xA2.
    return EncodeTlv(static_cast<unsigned char>(0xA0 + n), contents);
}

byte_buffer EncodeContextTagIfPresent(int n, const byte_buffer& contents)
{
    if (contents.length() == 0)
        return contents;
    return EncodeContextTag(n, contents);
}

byte_buffer EncodeIa5String(const byte_buffer& contents)
{
    return EncodeTlv(0x16, contents);
}

byte_buffer EncodeOctetString(const byte_buffer& contents)
{
    return EncodeTlv(0x04, contents);
}

byte_buffer EncodePrintableString(const byte_buffer& contents)
{
    return EncodeTlv(0x13, contents);
}

byte_buffer EncodeUtf8String(const byte_buffer& contents)
{
    return EncodeTlv(0x0C, contents);
}

} // namespace asn1_cv
