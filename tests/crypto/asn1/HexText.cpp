/*
 * Converts between bytes and the spaced uppercase hex text that the tests compare, so bytes 30 03
 * become "30 03". HexOf emits two digits per byte with single spaces between bytes. BytesOf reads
 * digit pairs and skips whitespace anywhere, so "3003" and "30 03" give the same bytes. The
 * byte_buffer overloads go through std::string.
 */
#include "tests/crypto/asn1/HexText.h"

#include <cctype>
#include <stdexcept>

std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string HexOf(const asn1_cv::byte_buffer& buffer)
{
    return HexOf(buffer.toString());
}

std::string BytesOf(const std::string& hex)
{
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in " + hex);
        // high holds the first digit of a pair until the second arrives, with -1 meaning none
        // pending; "3A" gives 3 * 16 + 10 = 58.
        const int digit =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10);
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    // A leftover digit means an odd count, which is refused rather than padded.
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits in " + hex);
    return bytes;
}

asn1_cv::byte_buffer BufferOf(const std::string& hex)
{
    return asn1_cv::byte_buffer(BytesOf(hex));
}
