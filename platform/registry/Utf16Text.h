#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversions for registry names and string data. Registry text is UTF-16 as on
// Windows; files and plain C++ callers use UTF-8.
namespace winreg_compat {

// Decodes UTF-8; a byte that does not start a valid sequence is taken as Latin-1, so text from
// legacy 8-bit exports survives instead of being dropped.
std::u16string utf16FromUtf8(std::string_view text);

// Encodes UTF-16 as UTF-8. Returns false (and leaves `out` unspecified) when the text holds a lone
// surrogate, which UTF-8 cannot carry.
bool utf8FromUtf16(std::u16string_view text, std::string& out);

// Upper-case form used to compare names the way the registry does: case-insensitively for ASCII,
// Latin-1, Greek and Cyrillic letters.
std::u16string foldName(std::u16string_view name);

// The order of the folded names, without making them: a < b as foldName(a) < foldName(b).
bool foldedLess(std::u16string_view a, std::u16string_view b);
bool foldedEqual(std::u16string_view a, std::u16string_view b);
// A hash of the folded name, the same for every name foldedEqual takes as equal. Keyed with a key
// drawn at random for each process, so that names chosen to share slots of a table cannot be found
// beforehand.
std::size_t foldedHash(std::u16string_view name);

} // namespace winreg_compat
