#include "platform/registry/Utf16Text.h"

#include "common/Utf16.h"

#include <algorithm>
#include <cstdint>

namespace winreg_compat {

std::u16string utf16FromUtf8(std::string_view text)
{
    return utf16::fromUtf8(text, utf16::InvalidUtf8::Latin1);
}

bool utf8FromUtf16(std::u16string_view text, std::string& out)
{
    return utf16::toUtf8(text, out, utf16::LoneSurrogate::Refuse);
}

namespace {

char16_t foldCharacter(char16_t c)
{
    if (c >= u'a' && c <= u'z') {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x430 && c <= 0x44F) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 0x50);
    }
    return c;
}

} // namespace

std::u16string foldName(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out) {
        c = foldCharacter(c);
    }
    return out;
}

bool foldedLess(std::u16string_view a, std::u16string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t left = foldCharacter(a[i]);
        const char16_t right = foldCharacter(b[i]);
        if (left != right) {
            return left < right;
        }
    }
    return a.size() < b.size();
}

bool foldedEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCharacter(a[i]) != foldCharacter(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t foldedHash(std::u16string_view name)
{
    // FNV-1a over the folded characters.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char16_t c : name) {
        const char16_t folded = foldCharacter(c);
        hash = (hash ^ (folded & 0xFFu)) * 0x100000001b3u;
        hash = (hash ^ (folded >> 8)) * 0x100000001b3u;
    }
    // Spread over every bit: a table takes the lowest ones, which FNV-1a alone leaves alike for names
    // that differ in their last characters only.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53u;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

} // namespace winreg_compat
