/*
 * Checks byte_buffer, a byte container whose copies and slices point into one shared block and
 * which gives a holder its own block before changing bytes. It also checks the der_buffer and
 * smart_ref wrappers built on it. The tests separate the null state (IsNull, which still exposes a
 * readable zero byte) from an empty non-null buffer. They also cover how slice clips offset and
 * count to the end, and which operations copy first so that other holders keep their bytes.
 * Further cases cover size limits, concatenation (including a buffer appended to itself), hex
 * conversion both ways, printf-style formatting with a fixed error text, and the exceptions
 * smart_ref throws when unassigned.
 */
#include "crypto/asn1/byte_buffer.h"
#include "crypto/asn1/der_buffer.h"
#include "crypto/asn1/smart_ref.h"
#include "tests/crypto/asn1/HexText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using asn1_cv::byte_buffer;

namespace {

// Turns a buffer into std::string so gtest can compare and print it; the a\0b check shows toString
// keeps embedded NUL bytes.
std::string Text(const byte_buffer& b)
{
    return b.toString();
}

} // namespace

TEST(ByteBuffer, NullAndEmptyAreDifferentStates)
{
    const byte_buffer null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.length(), 0u);
    // Even a null buffer hands out a non-null pointer to a zero byte, so data()[0] can be read
    // without a check.
    ASSERT_NE(null.data(), nullptr);
    EXPECT_EQ(null.data()[0], 0);

    const byte_buffer empty("", 0);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.length(), 0u);

    const byte_buffer text("abc");
    EXPECT_TRUE(text.slice(3).IsNull()) << "a slice at the length is null";
    // An offset past the length (7 against 3) also gives null, whatever the count.
    EXPECT_TRUE(text.slice(7, 1).IsNull());
    EXPECT_FALSE(text.slice(1, 0).IsNull()) << "a zero-length slice inside the range shares the block";

    // The shared empty_buffer constant is itself in the null state; the SmartRef tests rely on
    // that identity to mean no value.
    EXPECT_TRUE(asn1_cv::empty_buffer.IsNull());
    // An empty std::string gives a non-null buffer, like the ("", 0) constructor.
    EXPECT_FALSE(byte_buffer(std::string()).IsNull());
}

TEST(ByteBuffer, ConstructorsCopyTheirBytes)
{
    char source[] = "xyz";
    const byte_buffer fromPointer(source, 3);
    const byte_buffer fromText(source);
    const byte_buffer fromString(std::string("a\0b", 3));
    const byte_buffer fromOctet(static_cast<unsigned char>(0x7F));
    // Changing the source after construction shows that the pointer and C-string constructors took
    // their own copy.
    source[0] = 'Q';
    EXPECT_EQ(Text(fromPointer), "xyz");
    EXPECT_EQ(Text(fromText), "xyz");
    EXPECT_EQ(Text(fromString), std::string("a\0b", 3));
    EXPECT_EQ(HexOf(fromOctet), "7F");
    // A null char pointer is taken as no bytes rather than read.
    EXPECT_TRUE(byte_buffer(static_cast<const char*>(nullptr)).length() == 0);
}

TEST(ByteBuffer, SliceSharesAndClips)
{
    const byte_buffer whole("abcdef");
    // A count of 0xFFFFFFFF means up to the end, so it is clipped to 6 - 0 = 6.
    const byte_buffer all = whole.slice(0, 0xFFFFFFFFu);
    EXPECT_EQ(all.data(), whole.data()) << "shares the block, no copy";
    EXPECT_EQ(all.length(), 6u);

    struct Row
    {
        unsigned offset;
        unsigned n;
        const char* expected;
    };
    // Each count is clipped to length minus offset: {4, 10} keeps 6 - 4 = 2 bytes, ef. A zero
    // count inside the range gives an empty but shared slice.
    const Row rows[] = {
        {0, 2, "ab"},  {2, 0xFFFFFFFFu, "cdef"},
        {4, 10, "ef"}, {5, 0xFFFFFFFEu, "f"}, // offset + n wraps a 32-bit sum: still clipped to the end
        {1, 0, ""},
    };
    for (const Row& row : rows) {
        const byte_buffer s = whole.slice(row.offset, row.n);
        EXPECT_EQ(Text(s), row.expected) << row.offset << "," << row.n;
        // Every slice, the empty one included, starts at whole.data() + offset, so no row copies.
        EXPECT_EQ(s.data(), whole.data() + row.offset);
    }
}

// Whatever one holder does to its bytes, the other holders of the block keep theirs.
TEST(ByteBuffer, CopyOnWriteKeepsOtherHolders)
{
    // Each operation runs in turn on a plain copy, on a slice and on the original, and the other
    // holders must keep their bytes each time. c_str is listed because writing its terminating NUL
    // also changes the block.
    const std::pair<const char*, std::function<void(byte_buffer&)>> operations[] = {
        {"c_str",
         [](byte_buffer& b) {
             b.c_str();
         }},
        {"append",
         [](byte_buffer& b) {
             b += byte_buffer("XYZ");
         }},
        {"append self",
         [](byte_buffer& b) {
             // Source and destination are the same object and the same block here.
             b += b;
         }},
        {"resize shorter",
         [](byte_buffer& b) {
             b.resize(2);
         }},
        {"resize longer",
         [](byte_buffer& b) {
             b.resize(40);
         }},
        {"allocate",
         [](byte_buffer& b) {
             b.allocate(3);
         }},
        {"clear",
         [](byte_buffer& b) {
             b.clear();
         }},
        {"format",
         [](byte_buffer& b) {
             b.format("%d", 42);
         }},
        {"assign",
         [](byte_buffer& b) {
             b = byte_buffer("other");
         }},
    };
    for (const auto& [name, operation] : operations) {
        byte_buffer original("abcdef");
        byte_buffer copy(original);
        byte_buffer slice = original.slice(1, 3);
        // First the copy changes; the original and a slice of it must not see it.
        operation(copy);
        EXPECT_EQ(Text(original), "abcdef") << name;
        EXPECT_EQ(Text(slice), "bcd") << name;

        // Then the slice changes, although its bytes lie inside the original's block.
        operation(slice);
        EXPECT_EQ(Text(original), "abcdef") << name;

        // Finally the original changes while another copy still shares its block.
        byte_buffer other(original);
        operation(original);
        EXPECT_EQ(Text(other), "abcdef") << name;
    }
}

TEST(ByteBuffer, OwnBlockOperations)
{
    byte_buffer b("abcdef");
    byte_buffer tail = b.slice(2);
    tail.resize(10);
    EXPECT_EQ(Text(tail), "cdef") << "resize keeps min(length, n) bytes, moved to its own block";
    // Shrinking from 4 to 2 keeps min(4, 2) = 2 bytes.
    tail.resize(2);
    EXPECT_EQ(Text(tail), "cd");

    byte_buffer s("abc");
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3u);

    byte_buffer shared("abcdef");
    byte_buffer front = shared.slice(0, 3);
    EXPECT_STREQ(front.c_str(), "abc") << "the NUL goes into the slice's own block, not over 'd'";
    EXPECT_EQ(Text(shared), "abcdef");

    byte_buffer null;
    // c_str on a null buffer gives an empty C string, not a null pointer.
    EXPECT_STREQ(null.c_str(), "");

    byte_buffer fresh("abc");
    // allocate reports success with true and leaves a non-null buffer of length 0; the earlier
    // bytes are gone.
    EXPECT_TRUE(fresh.allocate(5));
    EXPECT_EQ(fresh.length(), 0u);
    EXPECT_FALSE(fresh.IsNull());
}

TEST(ByteBuffer, SizesBeyondTheLimitAreRefused)
{
    byte_buffer b("abc");
    // A request of 0x80000000 is refused. allocate returns false, and the buffer ends up null, its
    // old bytes dropped.
    EXPECT_FALSE(b.allocate(0x80000000u));
    EXPECT_TRUE(b.IsNull());

    byte_buffer c("abc");
    // resize refuses in the same way and also leaves the buffer null.
    EXPECT_FALSE(c.resize(0xFFFFFFFFu));
    EXPECT_TRUE(c.IsNull());

    const char small[4] = "abc";
    EXPECT_TRUE(byte_buffer(small, 0xFFFFFFF8u).IsNull()) << "no storage for it, and nothing read";
}

TEST(ByteBuffer, Concatenation)
{
    const byte_buffer a("ab");
    const byte_buffer b("cd");
    EXPECT_EQ(Text(a + b), "abcd");
    EXPECT_EQ(Text(a), "ab");
    EXPECT_FALSE((byte_buffer() + byte_buffer()).IsNull()) << "+ makes a buffer of its own";

    byte_buffer null;
    null += byte_buffer("", 0);
    EXPECT_TRUE(null.IsNull()) << "appending nothing changes nothing";
    null += byte_buffer();
    EXPECT_TRUE(null.IsNull());

    byte_buffer grow;
    std::string expected;
    // One hundred appends of 10 bytes make the block grow repeatedly, and all 1000 bytes must come
    // out in order.
    for (int i = 0; i < 100; ++i) {
        grow += byte_buffer("0123456789");
        expected += "0123456789";
    }
    EXPECT_EQ(Text(grow), expected);

    byte_buffer self("xy");
    // xy += xy gives xyxy. Appending slice(1) of that (yxy) then gives xyxyyxy, from a slice
    // pointing into the block being appended to.
    self += self;
    self += self.slice(1);
    EXPECT_EQ(Text(self), "xyxyyxy");
}

TEST(ByteBuffer, Comparison)
{
    const byte_buffer a("abc");
    const byte_buffer prefix = a.slice(0, 2);
    EXPECT_TRUE(a != prefix) << "same start, different length";
    EXPECT_FALSE(a != byte_buffer("abc")) << "equal bytes in different blocks";
    EXPECT_TRUE(a != byte_buffer("abd"));
    EXPECT_FALSE(byte_buffer() != byte_buffer("", 0)) << "no bytes on either side";
}

TEST(ByteBuffer, ToHex)
{
    struct Row
    {
        const char* bytes;
        const char* format;
        int perLine;
        const char* expected;
    };
    // format is applied to each byte. perLine counts bytes per line, and a newline follows each
    // full line: three bytes at 2 per line give 0A0B, a newline, then 0C, while four bytes end
    // with a newline after 0C0D. Counts of 0 or below mean no breaks.
    const Row rows[] = {
        {"0A FF", "%.2X", -1, "0AFF"},
        {"0A FF", "%.2X ", -1, "0A FF "},
        {"0A 0B 0C", "%.2X", 2, "0A0B\n0C"},
        {"0A 0B 0C 0D", "%.2X", 2, "0A0B\n0C0D\n"},
        {"", "%.2X", 2, ""},
        {"0A 0B", "%.2X", 0, "0A0B"}, // no line breaks rather than a division by zero
        {"0A 0B", "%.2X", -7, "0A0B"},
    };
    for (const Row& row : rows) {
        const byte_buffer hex = byte_buffer::toHex(BufferOf(row.bytes), row.format, row.perLine);
        EXPECT_EQ(Text(hex), row.expected) << row.bytes << " " << row.perLine;
        // strlen equal to length shows that a NUL follows the text and none occurs inside it.
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(hex.data())), hex.length()) << "NUL-terminated";
    }
}

TEST(ByteBuffer, FromHex)
{
    struct Row
    {
        const char* text;
        const char* expected;
    };
    // Digits pair into octets regardless of case. The space in "0a 1B" contributes no octet, and a
    // digit left over without a partner (ABC, f) is dropped.
    const Row rows[] = {
        {"0a 1B", "0A 1B"}, {"ABC", "AB"}, {"", ""}, {"  ", ""}, {"f", ""}, {"00ff80", "00 FF 80"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HexOf(byte_buffer::FromHex(byte_buffer(row.text))), row.expected) << row.text;
    // Characters are not validated; whatever they give stays within the result.
    EXPECT_EQ(byte_buffer::FromHex(byte_buffer("zz!!\xff\x01")).length(), 3u);
}

TEST(ByteBuffer, Format)
{
    byte_buffer b;
    b.format("%s-%d", "x", 7);
    EXPECT_EQ(Text(b), "x-7");

    const std::string text127(127, 'a');
    b.format("%s", text127.c_str());
    EXPECT_EQ(Text(b), text127);

    const std::string text200(200, 'b');
    b.format("%s", text200.c_str());
    EXPECT_EQ(Text(b), text200) << "second attempt in the larger area";

    // 16383 characters is the longest result kept in full.
    const std::string text16383(16383, 'c');
    b.format("%s", text16383.c_str());
    EXPECT_EQ(b.length(), 16383u);

    // One character more replaces the whole result with the fixed text #ERROR#.
    const std::string tooLong(16384, 'd');
    b.format("%s", tooLong.c_str());
    EXPECT_EQ(Text(b), "#ERROR#");
}

TEST(ByteBuffer, DerBufferShares)
{
    const byte_buffer b("abc");
    // A der_buffer built from a byte_buffer shares its block, as the equal pointers show;
    // assigning a slice later shares as well.
    asn1_cv::der_buffer d(b);
    EXPECT_EQ(d.data(), b.data());
    asn1_cv::der_buffer e;
    EXPECT_TRUE(e.IsNull());
    e = b.slice(1);
    EXPECT_EQ(e.data(), b.data() + 1);
}

TEST(SmartRef, HoldsACopyOrNone)
{
    // A default smart_ref holds nothing, and get() returns nullptr.
    asn1_cv::smart_ref<byte_buffer> ref;
    EXPECT_EQ(ref.get(), nullptr);

    ref = byte_buffer("abc");
    ASSERT_NE(ref.get(), nullptr);
    EXPECT_EQ(Text(*ref.get()), "abc");

    ref = asn1_cv::empty_buffer;
    EXPECT_EQ(ref.get(), nullptr) << "empty_buffer itself means no value";

    ref = byte_buffer();
    ASSERT_NE(ref.get(), nullptr) << "another null buffer is a value without bytes";
    EXPECT_TRUE(ref->IsNull());

    ref = byte_buffer("xy");
    ref = *ref.get(); // assigning its own pointee
    EXPECT_EQ(Text(*ref.get()), "xy");

    // The copy must survive both self-assignment and reset of ref, so it holds its own value.
    asn1_cv::smart_ref<byte_buffer> copy(ref);
    ref = ref;
    ref.reset();
    EXPECT_EQ(ref.get(), nullptr);
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(Text(*copy.get()), "xy");

    asn1_cv::smart_ref<byte_buffer> none;
    // Assigning an empty ref empties the target.
    copy = none;
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(SmartRef, UnassignedAccessThrows)
{
    asn1_cv::smart_ref<byte_buffer> ref;
    const asn1_cv::smart_ref<byte_buffer>& constRef = ref;
    // Each arrow operator throws runtime_error whose text names the non-const or const overload.
    try {
        ref->length();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "smart_ref<>::operator->() : unassigned");
    }
    try {
        constRef->length();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "smart_ref<>::operator->() const : unassigned");
    }
}
