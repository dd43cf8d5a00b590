#pragma once

#include <string>
#include <vector>

// A small DER cutter and joiner for building test inputs, written apart from the library so that
// a fault in the library's own TLV code cannot hide in its fixtures. Definite lengths only.
struct DerPieces
{
    static std::size_t HeaderLength(const std::string& tlv);
    static std::string Contents(const std::string& tlv);
    static std::vector<std::string> Elements(const std::string& contents);
    static std::string Tlv(unsigned char tag, const std::string& contents);
    static std::string Join(const std::vector<std::string>& elements);
};
