/*
 * Converts between UTF-8 and UTF-16 by way of one code point at a time. fromUtf8 asks
 * decodeSequence for one strictly valid sequence at each position, and where none starts it turns
 * only that single byte into its Latin-1 character or U+FFFD, then resumes at the next byte.
 * toUtf8 joins surrogate pairs into one code point and either refuses or replaces a surrogate left
 * alone. appendUtf16 and appendUtf8 only encode; every check happens before they are called, so
 * they only ever see values up to 0x10FFFF.
 */
#include "common/Utf16.h"

namespace utf16 {

namespace {

constexpr char32_t Replacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // Example: U+1F600 leaves 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and the low unit
    // 0xDC00 + 0x200 = 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at `i` and its code point; 0 when none starts there.
size_t decodeSequence(std::string_view text, size_t i, char32_t& cp)
{
    // The cast keeps bytes of 0x80 and above from turning negative where char is signed.
    const auto byte = [&](size_t k) {
        return static_cast<unsigned char>(text[k]);
    };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above only values past 0x10FFFF,
    // so they land in the failing branch with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text fails as a whole, so its lead byte alone is
    // replaced and the bytes after it are judged afresh.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below the minimum 0x800 for three bytes, so this overlong
    // form is refused like a surrogate.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::u16string fromUtf8(std::string_view text, InvalidUtf8 invalid)
{
    std::u16string out;
    // No input byte yields more than one unit, and a four-byte sequence yields two, so the result
    // never outgrows this reserve.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = decodeSequence(text, i, cp);
        if (length == 0) {
            appendUtf16(out,
                        invalid == InvalidUtf8::Latin1 ? static_cast<unsigned char>(text[i]) : Replacement);
            ++i;
            continue;
        }
        appendUtf16(out, cp);
        i += length;
    }
    return out;
}

bool toUtf8(std::u16string_view text, std::string& out, LoneSurrogate lone)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        const bool high = cp >= 0xD800 && cp <= 0xDBFF;
        // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
        // the low unit is consumed with it.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (lone == LoneSurrogate::Refuse) {
                return false;
            }
            cp = Replacement;
        }
        appendUtf8(out, cp);
    }
    return true;
}

} // namespace utf16
