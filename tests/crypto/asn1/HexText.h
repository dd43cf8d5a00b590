#pragma once

#include "crypto/asn1/byte_buffer.h"

#include <string>

// "30 03 02 01 05" <-> bytes, written independently of the library's own hex helpers.
std::string HexOf(const std::string& bytes);
std::string HexOf(const asn1_cv::byte_buffer& buffer);
std::string BytesOf(const std::string& hex);
asn1_cv::byte_buffer BufferOf(const std::string& hex);
