/*
 * Pins the conversions between UTF-8 and UTF-16: invalid UTF-8 is read either byte by byte as
 * Latin-1 or with one replacement character per bad byte, and a lone surrogate either makes the
 * conversion fail or is replaced.
 */
#include "common/Utf16.h"

#include <gtest/gtest.h>

namespace {

using utf16::InvalidUtf8;
using utf16::LoneSurrogate;

TEST(Utf16Test, InvalidUtf8BecomesLatin1OrTheReplacementCharacter)
{
    struct Case
    {
        std::string utf8;
        std::u16string latin1;
        std::u16string replaced;
    };
    // Each bad byte maps on its own in both modes: two bad bytes give two units and three give
    // three.
    const Case cases[] = {
        {"plain", u"plain", u"plain"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
        {"\xF0\x9F\x94\x91", u"\U0001F511", u"\U0001F511"},
        {"caf\xE9", u"caf\u00E9", u"caf\uFFFD"},                        // a Latin-1 byte
        {"\xC0\xAF", u"\u00C0\u00AF", u"\uFFFD\uFFFD"},                 // an overlong form
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xE2\x82", u"\u00E2\u0082", u"\uFFFD\uFFFD"},                 // a cut sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16::fromUtf8(c.utf8, InvalidUtf8::Latin1), c.latin1) << c.utf8;
        EXPECT_EQ(utf16::fromUtf8(c.utf8, InvalidUtf8::Replacement), c.replaced) << c.utf8;
    }
}

TEST(Utf16Test, ALoneSurrogateIsRefusedOrReplaced)
{
    std::string out;
    ASSERT_TRUE(utf16::toUtf8(u"\u00E9\U0001F511", out, LoneSurrogate::Refuse));
    EXPECT_EQ(out, "\xC3\xA9\xF0\x9F\x94\x91");

    for (const std::u16string lone :
         {std::u16string(1, char16_t(0xD800)) + u"x", std::u16string(u"x") + char16_t(0xDC00)}) {
        EXPECT_FALSE(utf16::toUtf8(lone, out, LoneSurrogate::Refuse));
        ASSERT_TRUE(utf16::toUtf8(lone, out, LoneSurrogate::Replacement));
        EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos);
        // The lone unit becomes the three bytes searched for above and the x adds one, 3 + 1 = 4,
        // so out is replaced rather than appended to, although it still held the earlier output.
        EXPECT_EQ(out.size(), 4u);
    }
}

} // namespace
