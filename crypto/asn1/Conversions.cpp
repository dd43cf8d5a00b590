/*
 * Converts between dotted object-identifier text and the contents octets of an OBJECT IDENTIFIER,
 * whose arcs are written base 128 with the high bit marking continuation. It also builds the
 * contents octets of BIT STRING and INTEGER values. StringToOid and OidToString each have a bool
 * form, which leaves `out` untouched on refusal, and a throwing form that wraps it. StringToOid
 * writes each subidentifier through EncodeBase128.
 */
#include "crypto/asn1/Conversions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace asn1_cv {

namespace {

// The check runs before each arc is read, so a 17th arc is refused.
constexpr int kMaxArcs = 16;
// The largest arc a text may give; 4294967295 is refused (it is what a 32-bit strtoul returns
// on overflow, so it never counted as an arc).
constexpr unsigned long long kMaxArc = 0xFFFFFFFEull;

} // namespace

bool StringToOid(const char* text, byte_buffer& out)
{
    // A minus sign is refused up front: strtoull accepts one and negates the value, so "-1" would
    // read as a huge arc rather than fail.
    if (text == nullptr || *text == '\0' || std::strchr(text, '-') != nullptr)
        return false;

    std::uint32_t arcs[kMaxArcs];
    int count = 0;
    const char* p = text;
    while (*p != '\0') {
        if (count == kMaxArcs)
            return false;
        char* end = nullptr;
        errno = 0;
        // strtoull and an explicit range check: unsigned long is 64 bits wide here, so strtoul's
        // own overflow result would let larger arcs through and truncate them.
        const unsigned long long arc = std::strtoull(p, &end, 10);
        if (end == p || errno == ERANGE || arc > kMaxArc)
            return false;
        if (*end != '.' && *end != '\0')
            return false;
        arcs[count++] = static_cast<std::uint32_t>(arc);
        // After a dot the next arc must begin. "1..2" fails above, since strtoull reads no digits,
        // while a trailing dot simply ends the loop.
        p = *end == '.' ? end + 1 : end;
    }

    if (count < 2 || arcs[0] > 2)
        return false;
    if (arcs[0] < 2 && arcs[1] > 39)
        return false;
    // The first two arcs share one subidentifier, 40 * arc0 + arc1. Under arc 2 that is 80 + arc1,
    // which must stay within 32 bits, so arc1 may be at most 4294967215.
    if (arcs[0] == 2 && arcs[1] > 4294967215u)
        return false;

    // Example: "1.2.840" gives 40 * 1 + 2 = 42, octet 2A, then 840 = 6 * 128 + 72, octets 86 48.
    byte_buffer result = EncodeBase128(40 * arcs[0] + arcs[1]);
    for (int i = 2; i < count; ++i)
        result += EncodeBase128(arcs[i]);
    out = result;
    return true;
}

byte_buffer StringToOid(const std::string& text)
{
    byte_buffer out;
    if (text.find('\0') != std::string::npos || !StringToOid(text.c_str(), out))
        throw std::runtime_error("asn1_cv::StringToOid() failed");
    return out;
}

bool OidToString(const byte_buffer& contents, byte_buffer& out)
{
    const unsigned n = contents.length();
    const unsigned char* p = contents.data();
    // A last octet with the high bit set would leave an arc unfinished.
    if (n == 0 || (p[n - 1] & 0x80) != 0)
        return false;

    std::string text;
    char piece[32];
    std::uint64_t v = 0;
    bool first = true;
    for (unsigned i = 0; i < n; ++i) {
        v = (v << 7) | (p[i] & 0x7Fu);
        // Refuses an arc that does not fit in 32 bits rather than dropping its high bits.
        if (v > 0xFFFFFFFFull)
            return false;
        if ((p[i] & 0x80) != 0)
            continue;
        const auto arc = static_cast<std::uint32_t>(v);
        if (first) {
            // Values below 120 split into v / 40 and v % 40; from 120 on, the first arc is 2 and
            // the second is v - 80. Example: octets 88 37 give 8 * 128 + 55 = 1079, which reads as
            // "2.999".
            const std::uint32_t arc1 = arc / 40 < 3 ? arc / 40 : 2;
            const std::uint32_t arc2 = arc / 40 < 3 ? arc % 40 : arc - 80;
            std::snprintf(piece, sizeof piece, "%u.%u", arc1, arc2);
            first = false;
        } else {
            std::snprintf(piece, sizeof piece, ".%u", arc);
        }
        text += piece;
        v = 0;
    }
    out = byte_buffer(text);
    return true;
}

std::string OidToString(const byte_buffer& contents)
{
    byte_buffer out;
    if (!OidToString(contents, out))
        throw std::runtime_error("asn1_cv::OidToString() failed");
    return out.toString();
}

byte_buffer EncodeBase128(std::uint32_t arc)
{
    unsigned char octets[5];
    // Groups of seven bits are filled from the end, so the last octet keeps its high bit clear and
    // each earlier one has it set; five octets hold the 35 bits a 32-bit arc can need. Example:
    // 840 gives 86 48, and 0 gives a single 00.
    int start = 4;
    octets[4] = static_cast<unsigned char>(arc & 0x7F);
    for (std::uint32_t rest = arc >> 7; rest != 0; rest >>= 7)
        octets[--start] = static_cast<unsigned char>((rest & 0x7F) | 0x80);
    return byte_buffer(octets + start, static_cast<unsigned>(5 - start));
}

byte_buffer PackBits(int n, const bool* flags)
{
    std::string octets;
    unsigned char current = 0;
    int last = -1;
    for (int i = 0; i < n && flags != nullptr; ++i) {
        if (flags[i]) {
            // Named bit i is bit 7 - i % 8 of octet i / 8, so the first flag is the high bit of
            // the first octet.
            current |= static_cast<unsigned char>(1u << (7 - i % 8));
            last = i;
        }
        if (i % 8 == 7) {
            octets += static_cast<char>(current);
            current = 0;
        }
    }
    if (current != 0)
        octets += static_cast<char>(current);

    // With no flag set the result is the lone unused-bits octet 00, an empty BIT STRING.
    if (last < 0)
        return byte_buffer(static_cast<unsigned char>(0));
    // Octets after the one holding the last set bit are dropped, and the zero bits that follow
    // that bit are counted as unused. Example: flags 1, 0, 1 give last 2, octet A0 and 5 unused
    // bits, so 05 A0.
    const auto unused = static_cast<unsigned char>(7 - last % 8);
    return byte_buffer(unused) + byte_buffer(octets.data(), static_cast<unsigned>(last / 8 + 1));
}

byte_buffer BitStringContents(unsigned char unused, const byte_buffer& bytes)
{
    if (unused >= 8)
        return byte_buffer();
    return byte_buffer(unused) + bytes;
}

byte_buffer IntegerContents(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    unsigned char octets[4] = {static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                               static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    int start = 0;
    // Leading 00 octets are dropped while the next octet keeps the sign bit clear, and leading FF
    // octets while it keeps it set; at least one octet remains. Examples: 128 gives 00 80, -129
    // gives FF 7F, 0 gives 00.
    while (start < 3) {
        const bool redundantZero = octets[start] == 0x00 && octets[start + 1] < 0x80;
        const bool redundantOnes = octets[start] == 0xFF && octets[start + 1] >= 0x80;
        if (value >= 0 ? !redundantZero : !redundantOnes)
            break;
        ++start;
    }
    return byte_buffer(octets + start, static_cast<unsigned>(4 - start));
}

byte_buffer UnsignedIntegerContents(const byte_buffer& magnitude)
{
    // An empty magnitude comes back unchanged. Example: magnitude 80 gives 00 80, so it is not
    // read as negative.
    if (magnitude.length() != 0 && magnitude.data()[0] >= 0x80)
        return byte_buffer(static_cast<unsigned char>(0)) + magnitude;
    return magnitude;
}

} // namespace asn1_cv
