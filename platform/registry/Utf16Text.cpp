#include "platform/registry/Utf16Text.h"

#include "common/Utf16.h"

namespace winreg_compat {

std::u16string utf16FromUtf8(std::string_view text)
{
    return utf16::fromUtf8(text, utf16::InvalidUtf8::Latin1);
}

bool utf8FromUtf16(std::u16string_view text, std::string& out)
{
    return utf16::toUtf8(text, out, utf16::LoneSurrogate::Refuse);
}

std::u16string foldName(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') {
            c -= 0x20;
        } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            c -= 0x20;
        } else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
            c -= 0x20;
        } else if (c >= 0x430 && c <= 0x44F) {
            c -= 0x20;
        } else if (c >= 0x450 && c <= 0x45F) {
            c -= 0x50;
        }
    }
    return out;
}

} // namespace winreg_compat
