/*
 * Cuts DER bytes into tag-length-value pieces and builds them back, for test inputs. HeaderLength
 * reads the first length octet to size the header, and the file-local TotalLength adds the decoded
 * content length. Contents and Elements use that total to slice one TLV's contents or to walk a
 * run of consecutive TLVs. Tlv and Join go the other way: Tlv wraps contents under a one-byte tag,
 * and Join concatenates pieces.
 */
#include "tests/crypto/asn1/DerPieces.h"

#include <stdexcept>

// A short-form octet below 0x80 gives a two-byte header; in long form the low seven bits count the
// extra length octets, so 0x82 gives 2 + 2 = 4.
std::size_t DerPieces::HeaderLength(const std::string& tlv)
{
    if (tlv.size() < 2)
        throw std::invalid_argument("short TLV");
    const auto first = static_cast<unsigned char>(tlv[1]);
    return first < 0x80 ? 2 : 2 + (first & 0x7Fu);
}

static std::size_t TotalLength(const std::string& bytes, std::size_t offset)
{
    // The tail from offset is copied so that all indexes are relative to the piece; long-form
    // octets are read big-endian, so 82 01 2C gives 300 and a total of 304.
    const std::string rest = bytes.substr(offset);
    const std::size_t header = DerPieces::HeaderLength(rest);
    std::size_t length = static_cast<unsigned char>(rest[1]);
    if (length >= 0x80) {
        length = 0;
        for (std::size_t i = 2; i < header; ++i)
            length = length * 256 + static_cast<unsigned char>(rest.at(i));
    }
    return header + length;
}

std::string DerPieces::Contents(const std::string& tlv)
{
    const std::size_t header = HeaderLength(tlv);
    return tlv.substr(header, TotalLength(tlv, 0) - header);
}

std::vector<std::string> DerPieces::Elements(const std::string& contents)
{
    std::vector<std::string> elements;
    std::size_t offset = 0;
    while (offset < contents.size()) {
        const std::size_t total = TotalLength(contents, offset);
        elements.push_back(contents.substr(offset, total));
        offset += total;
    }
    return elements;
}

std::string DerPieces::Tlv(unsigned char tag, const std::string& contents)
{
    std::string tlv(1, static_cast<char>(tag));
    const std::size_t n = contents.size();
    // Picks the shortest form with at most two length octets: 100 content bytes give 64, 200 give
    // 81 C8, and 300 give 82 01 2C.
    if (n < 0x80) {
        tlv += static_cast<char>(n);
    } else if (n < 0x100) {
        tlv += '\x81';
        tlv += static_cast<char>(n);
    } else {
        tlv += '\x82';
        tlv += static_cast<char>(n >> 8);
        tlv += static_cast<char>(n & 0xFF);
    }
    return tlv + contents;
}

std::string DerPieces::Join(const std::vector<std::string>& elements)
{
    std::string joined;
    for (const std::string& e : elements)
        joined += e;
    return joined;
}
