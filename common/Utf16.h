#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-8 and UTF-16, the text of the Windows-shaped interfaces that platform/
// offers. Callers choose what becomes of input that is not valid.
namespace utf16 {

// What a byte becomes that does not start a valid UTF-8 sequence (an overlong form, a surrogate,
// a cut sequence, a stray continuation byte).
enum class InvalidUtf8
{
    Latin1,      // the byte's Latin-1 character, so text from legacy 8-bit files survives
    Replacement, // U+FFFD
};

// What a lone surrogate becomes, which UTF-8 cannot carry.
enum class LoneSurrogate
{
    Refuse,      // the conversion fails
    Replacement, // U+FFFD
};

std::u16string fromUtf8(std::string_view text, InvalidUtf8 invalid);

// False (and `out` unspecified) only for a lone surrogate under LoneSurrogate::Refuse.
bool toUtf8(std::u16string_view text, std::string& out, LoneSurrogate lone);

} // namespace utf16
