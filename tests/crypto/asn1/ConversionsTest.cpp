/*
 * Checks asn1_cv conversions between dotted OID text and DER contents octets, base-128 arc
 * encoding, BIT STRING packing and INTEGER contents. Results are compared against fixed hex and
 * against what the openssl command line writes for the same values. The helpers build openssl
 * configuration text, run it through OpenSslCli, and strip TLV headers so that only contents
 * octets are compared. Many values go through one openssl run as a SEQUENCE that is split apart
 * again, so input order sets result order. Refused inputs must return false and leave the caller's
 * buffer unchanged, while the throwing overloads raise runtime_error with a fixed text.
 */
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/OidConstants.h"
#include "tests/crypto/asn1/HexText.h"
#include "tests/crypto/asn1/OpenSslCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using asn1_cv::byte_buffer;

namespace {

// The contents octets of a one-TLV DER made by openssl (its header is short: all test values are
// below 128 octets).
std::string ContentsOf(const std::string& der)
{
    // The EXPECTs report a missing or long-form header, and the size check still keeps substr from
    // running past the end on input shorter than 2 bytes.
    EXPECT_GE(der.size(), 2u);
    EXPECT_LT(static_cast<unsigned char>(der[1]), 0x80);
    return der.size() < 2 ? std::string() : der.substr(2);
}

// The same for a TLV whose length may take one or two further octets.
std::string ContentsOfLong(const std::string& der)
{
    if (der.size() < 2)
        return std::string();
    const auto first = static_cast<unsigned char>(der[1]);
    // In short form the length byte is below 0x80 and the header is 2 bytes. In long form the low
    // 7 bits count further length octets, so 0x82 gives a header of 2 + 2 = 4.
    const std::size_t header = first < 0x80 ? 2 : 2 + (first & 0x7F);
    // min keeps substr from throwing when the header itself is cut short.
    return der.substr(std::min(header, der.size()));
}

// Consecutive TLVs with short lengths, as openssl writes small values.
std::vector<std::string> SplitTlvs(const std::string& bytes)
{
    std::vector<std::string> elements;
    std::size_t offset = 0;
    // Each TLV takes 2 header bytes plus its length, and the loop stops when fewer than 2 bytes
    // remain, dropping a stray last byte.
    while (offset + 2 <= bytes.size()) {
        const auto length = static_cast<unsigned char>(bytes[offset + 1]);
        EXPECT_LT(length, 0x80);
        elements.push_back(bytes.substr(offset, 2 + length));
        offset += 2 + length;
    }
    return elements;
}

std::string OpenSslOid(const std::string& dotted)
{
    // GenStr encodes a single value; only its contents are kept.
    return ContentsOf(OpenSslCli::GenStr("OID:" + dotted));
}

// Contents octets of many values from one openssl run: a SEQUENCE of them, split here.
std::vector<std::string> OpenSslValues(const std::string& type, const std::vector<std::string>& values)
{
    // Values become the fields v0, v1 and so on of the SEQUENCE section named values, in input
    // order.
    std::string config = "asn1 = SEQUENCE:values\n[values]\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        config += "v" + std::to_string(i) + " = " + type + ":" + values[i] + "\n";
    // The outer SEQUENCE may exceed 127 bytes, hence ContentsOfLong; each inner value is short, so
    // SplitTlvs and ContentsOf apply.
    const std::vector<std::string> elements = SplitTlvs(ContentsOfLong(OpenSslCli::GenConf(config)));
    std::vector<std::string> contents;
    for (const std::string& element : elements)
        contents.push_back(ContentsOf(element));
    EXPECT_EQ(contents.size(), values.size());
    // After a count mismatch is reported, the vector is padded or cut so that callers can index
    // every row.
    contents.resize(values.size());
    return contents;
}

std::vector<std::string> OpenSslOids(const std::vector<std::string>& dotted)
{
    return OpenSslValues("OID", dotted);
}

std::string Arcs(int n)
{
    // Arcs(n) builds an OID of exactly n arcs, 1.2 followed by 2, 3, ... up to n-1; for example
    // Arcs(4) is 1.2.2.3.
    std::string text = "1.2";
    for (int i = 2; i < n; ++i)
        text += "." + std::to_string(i);
    return text;
}

} // namespace

TEST(Oid, AcceptedTextsMatchOpenSsl)
{
    struct Row
    {
        std::string text;
        std::string canonical; // what openssl is asked for, and what OidToString gives back
        const char* expected;
    };
    // The first two arcs fold into one value, 40 times the first plus the second. For 2.999 that
    // is 1079 = 8*128 + 55, giving 88 37. The rows also cover a trailing dot (dropped), values at
    // the 32-bit edge, and 16 arcs.
    const std::vector<Row> rows = {
        {"1.2.840.113549", "1.2.840.113549", "2A 86 48 86 F7 0D"},
        {"2.999", "2.999", "88 37"},
        {"2.5.4.3", "2.5.4.3", "55 04 03"},
        {"1.3.6.1.4.1.311.20.2.3", "1.3.6.1.4.1.311.20.2.3", "2B 06 01 04 01 82 37 14 02 03"},
        {"1.2.", "1.2", "2A"},
        {"0.39", "0.39", "27"},
        {"2.4294967215", "2.4294967215", "8F FF FF FF 7F"},
        {"1.2.4294967294", "1.2.4294967294", "2A 8F FF FF FF 7E"},
        {"1.2.0.127.128", "1.2.0.127.128", "2A 00 7F 81 00"},
        {Arcs(16), Arcs(16), nullptr},
        {Arcs(16) + ".", Arcs(16), nullptr},
    };
    std::vector<std::string> canonical;
    for (const Row& row : rows)
        canonical.push_back(row.canonical);
    // One openssl run gives the expected contents for all canonical texts, with row i's result at
    // index i.
    const std::vector<std::string> expected = OpenSslOids(canonical);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        byte_buffer out;
        ASSERT_TRUE(asn1_cv::StringToOid(row.text.c_str(), out)) << row.text;
        EXPECT_EQ(HexOf(out), HexOf(expected[i])) << row.text;
        if (row.expected != nullptr) {
            EXPECT_EQ(HexOf(out), row.expected) << row.text;
        }
        // The std::string overload must agree with the out-parameter one, and decoding back must
        // give the canonical text without a trailing dot.
        EXPECT_EQ(HexOf(asn1_cv::StringToOid(row.text)), HexOf(out));
        EXPECT_EQ(asn1_cv::OidToString(out), row.canonical);
    }
}

TEST(Oid, RefusedTexts)
{
    // Refused texts include empty input, a single arc, empty or signed arcs, non-digits, a first
    // arc above 2, and a second arc of 40 or more under 1. Also refused are more than 16 arcs, 2.x
    // where 80 + x exceeds 0xFFFFFFFF, and later arcs of 4294967295 or more.
    const std::vector<std::string> rows = {
        "",
        "1",
        "1..2",
        "1.2a",
        "3.1",
        "1.40",
        "0.-1",
        "-1.2",
        ".1.2",
        "1.2..",
        "a.b",
        Arcs(17),
        "2.4294967216",
        // 4294967295 and above: the arc range is checked explicitly, unsigned long being 64 bits
        "1.2.4294967295",
        "1.2.4294967296",
        "1.2.18446744073709551615",
        "1.2.18446744073709551616",
    };
    for (const std::string& text : rows) {
        // out starts with known text, so any partial write on failure would show.
        byte_buffer out("untouched");
        EXPECT_FALSE(asn1_cv::StringToOid(text.c_str(), out)) << text;
        EXPECT_EQ(out.toString(), "untouched") << text;
        try {
            asn1_cv::StringToOid(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "asn1_cv::StringToOid() failed");
        }
    }
    byte_buffer out;
    // A null pointer is refused without throwing.
    EXPECT_FALSE(asn1_cv::StringToOid(nullptr, out));
    // The std::string overload sees all 6 characters including the NUL, so it does not stop at the
    // valid prefix 1.2.
    EXPECT_THROW(asn1_cv::StringToOid(std::string("1.2\0.3", 6)), std::runtime_error) << "embedded NUL";
}

TEST(Oid, ContentsToText)
{
    struct Row
    {
        const char* contents;
        const char* text; // nullptr: refused
    };
    // The first octet decodes as 40*X + Y with X at most 2, so 0x50 = 80 gives 2.0 and 0x7F = 127
    // gives 2.47. A last octet with its high bit set (2A 86) leaves an arc unfinished, and empty
    // contents are also refused.
    const Row rows[] = {
        {"2A 86 48", "1.2.840"},
        {"88 37", "2.999"},
        {"00", "0.0"},
        {"50", "2.0"},
        {"7F", "2.47"},
        {"2A 8F FF FF FF 7F", "1.2.4294967295"},
        {"2A 86", nullptr},
        {"", nullptr},
        {"2A 90 80 80 80 00", nullptr}, // 1.2.4294967296: wider than 32 bits, refused, not truncated
        {"2A 81 80 80 80 80 80 80 80 80 00", nullptr},
    };
    for (const Row& row : rows) {
        byte_buffer text("untouched");
        const bool accepted = asn1_cv::OidToString(BufferOf(row.contents), text);
        if (row.text == nullptr) {
            EXPECT_FALSE(accepted) << row.contents;
            EXPECT_EQ(text.toString(), "untouched");
            EXPECT_THROW(asn1_cv::OidToString(BufferOf(row.contents)), std::runtime_error);
            continue;
        }
        EXPECT_TRUE(accepted) << row.contents;
        EXPECT_EQ(text.toString(), row.text);
        EXPECT_EQ(asn1_cv::OidToString(BufferOf(row.contents)), row.text);
    }
    // openssl reads an arc above 32 bits; this library refuses it rather than print it wrongly.
    const std::string big = OpenSslOid("1.2.4294967296");
    EXPECT_EQ(HexOf(big), "2A 90 80 80 80 00");
    try {
        asn1_cv::OidToString(byte_buffer(big));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "asn1_cv::OidToString() failed");
    }
}

TEST(Oid, Base128)
{
    struct Row
    {
        std::uint32_t arc;
        const char* expected;
    };
    // Each octet carries seven bits, most significant group first, with the high bit set on all
    // but the last. 840 = 6*128 + 72 gives 86 48, and 0xFFFFFFFF needs five octets.
    const Row rows[] = {{0, "00"},
                        {127, "7F"},
                        {128, "81 00"},
                        {840, "86 48"},
                        {113549, "86 F7 0D"},
                        {16383, "FF 7F"},
                        {16384, "81 80 00"},
                        {0xFFFFFFFFu, "8F FF FF FF 7F"}};
    for (const Row& row : rows)
        EXPECT_EQ(HexOf(asn1_cv::EncodeBase128(row.arc)), row.expected) << row.arc;
}

TEST(Oid, SharedConstantsAreRight)
{
    // Each dotted constant is encoded here and compared with openssl's encoding of the same text.
    const std::vector<const char*> dotted = {asn1_cv::oid::idData,
                                             asn1_cv::oid::idSignedData,
                                             asn1_cv::oid::contentType,
                                             asn1_cv::oid::messageDigest,
                                             asn1_cv::oid::idAlgNoSignature,
                                             asn1_cv::oid::name,
                                             asn1_cv::oid::surname,
                                             asn1_cv::oid::givenName,
                                             asn1_cv::oid::initials,
                                             asn1_cv::oid::generationQualifier,
                                             asn1_cv::oid::commonName,
                                             asn1_cv::oid::localityName,
                                             asn1_cv::oid::stateOrProvinceName,
                                             asn1_cv::oid::organizationName,
                                             asn1_cv::oid::organizationalUnitName,
                                             asn1_cv::oid::title,
                                             asn1_cv::oid::countryName,
                                             asn1_cv::oid::serialNumber,
                                             asn1_cv::oid::pseudonym,
                                             asn1_cv::oid::domainComponent,
                                             asn1_cv::oid::emailAddress,
                                             asn1_cv::oid::userId,
                                             asn1_cv::oid::userPrincipalName,
                                             asn1_cv::oid::permanentIdentifier};
    const std::vector<std::string> expected =
        OpenSslOids(std::vector<std::string>(dotted.begin(), dotted.end()));
    for (std::size_t i = 0; i < dotted.size(); ++i)
        EXPECT_EQ(HexOf(asn1_cv::StringToOid(std::string(dotted[i]))), HexOf(expected[i])) << dotted[i];

    // These constants hold ready-made contents octets. ToBuffer must match openssl, and ToString
    // must equal ToBuffer's bytes as text.
    const std::vector<std::pair<asn1_cv::OidOctets, const char*>> octets = {
        {asn1_cv::oid::subjectAltName, "2.5.29.17"},
        {asn1_cv::oid::rsaEncryption, "1.2.840.113549.1.1.1"},
        {asn1_cv::oid::sha1WithRSAEncryption, "1.2.840.113549.1.1.5"},
        {asn1_cv::oid::sha224WithRSAEncryption, "1.2.840.113549.1.1.14"},
        {asn1_cv::oid::sha256WithRSAEncryption, "1.2.840.113549.1.1.11"},
        {asn1_cv::oid::sha384WithRSAEncryption, "1.2.840.113549.1.1.12"},
        {asn1_cv::oid::sha512WithRSAEncryption, "1.2.840.113549.1.1.13"},
        {asn1_cv::oid::sha1, "1.3.14.3.2.26"},
        {asn1_cv::oid::sha224, "2.16.840.1.101.3.4.2.4"},
        {asn1_cv::oid::sha256, "2.16.840.1.101.3.4.2.1"},
        {asn1_cv::oid::sha384, "2.16.840.1.101.3.4.2.2"},
        {asn1_cv::oid::sha512, "2.16.840.1.101.3.4.2.3"},
    };
    std::vector<std::string> texts;
    for (const auto& row : octets)
        texts.push_back(row.second);
    const std::vector<std::string> expectedOctets = OpenSslOids(texts);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        EXPECT_EQ(HexOf(octets[i].first.ToBuffer()), HexOf(expectedOctets[i])) << texts[i];
        EXPECT_EQ(octets[i].first.ToString(), octets[i].first.ToBuffer().toString());
    }
}

TEST(BitString, PackBitsMatchesOpenSsl)
{
    struct Row
    {
        std::vector<int> set;
        int n;
        const char* openssl; // BITLIST of the same flags, or nullptr for none set
        const char* expected;
    };
    // Contents are an unused-bit count followed by the flags, with flag 0 in the top bit of the
    // first octet. {0, 8} over 9 flags fills 2 octets and leaves 16 - 9 = 7 unused, giving 07 80
    // 80. Trailing false flags are trimmed as openssl's BITLIST does: {3} of 8 counts only four
    // bits, giving 04 10.
    const std::vector<Row> rows = {
        {{0, 8}, 9, "0,8", "07 80 80"},
        {{3}, 8, "3", "04 10"},
        {{7}, 8, "7", "00 01"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, "0,1,2,3,4,5,6,7", "00 FF"},
        {{0, 23}, 24, "0,23", "00 80 00 01"},
        {{1, 9, 17}, 24, "1,9,17", "06 40 40 40"},
        {{}, 24, nullptr, "00"},
        {{}, 0, nullptr, "00"},
    };
    for (const Row& row : rows) {
        // Sixty-four entries exceed every n used, so both the set indices and the unpacking stay
        // in range.
        bool flags[64] = {};
        for (int i : row.set)
            flags[i] = true;
        const byte_buffer packed = asn1_cv::PackBits(row.n, flags);
        EXPECT_EQ(HexOf(packed), row.expected);
        if (row.openssl != nullptr) {
            const std::string der =
                OpenSslCli::GenStr(std::string("FORMAT:BITLIST,BITSTRING:") + row.openssl);
            EXPECT_EQ(HexOf(packed), HexOf(ContentsOf(der))) << row.openssl;
        }

        bool back[64] = {};
        // Unpacking must restore all n flags, including the trailing false ones that packing
        // trimmed.
        packed.UnpackBits(row.n, back);
        for (int i = 0; i < row.n; ++i)
            EXPECT_EQ(back[i], flags[i]) << row.expected << " flag " << i;
    }
    // A negative count packs as no flags, with a null flag pointer.
    EXPECT_EQ(HexOf(asn1_cv::PackBits(-3, nullptr)), "00");
}

TEST(BitString, UnpackBits)
{
    struct Row
    {
        const char* contents;
        int n;
        std::vector<int> expectedSet;
    };
    // Significant bits are 8 times the octets after the first, minus the unused count. 08 FF FF
    // keeps 16 - 8 = 8 bits and 10 FF FF keeps 16 - 16 = 0, and flags beyond those read false.
    const std::vector<Row> rows = {
        {"07 80 80", 16, {0, 8}},
        {"00", 24, {}},
        {"", 24, {}},
        {"00 FF", 24, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"04 FF", 8, {0, 1, 2, 3}}, // bits past the significant ones are false even when set
        {"08 FF FF", 24, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"FF FF FF FF", 24, {}}, // unused count above 7: nothing is significant
        {"10 FF FF", 24, {}},
        {"00 80 00 01", 24, {0, 23}}, // the 24 secure-messaging flags
        {"00 80 00 01 FF", 24, {0, 23}},
    };
    for (const Row& row : rows) {
        bool flags[32];
        // Every entry starts true so that any flag left unwritten is caught, both below n and at
        // flags[n].
        for (bool& f : flags)
            f = true;
        BufferOf(row.contents).UnpackBits(row.n, flags);
        for (int i = 0; i < row.n; ++i) {
            const bool expected =
                std::find(row.expectedSet.begin(), row.expectedSet.end(), i) != row.expectedSet.end();
            EXPECT_EQ(flags[i], expected) << row.contents << " flag " << i;
        }
        EXPECT_TRUE(flags[row.n]) << "nothing written past n";
    }
}

TEST(BitString, Contents)
{
    // A count of 8 or more gives a null result. Otherwise the count is placed before the bytes,
    // and a null body gives the count alone.
    EXPECT_TRUE(asn1_cv::BitStringContents(8, BufferOf("30 00")).IsNull());
    EXPECT_TRUE(asn1_cv::BitStringContents(255, BufferOf("30 00")).IsNull());
    EXPECT_EQ(HexOf(asn1_cv::BitStringContents(0, BufferOf("30 00"))), "00 30 00");
    EXPECT_EQ(HexOf(asn1_cv::BitStringContents(3, byte_buffer())), "03");
}

TEST(Integer, ContentsMatchOpenSsl)
{
    // Values are two's complement in the fewest octets. 128 needs a leading 00 to stay positive,
    // and -129 needs FF 7F.
    const std::vector<std::pair<std::int32_t, const char*>> rows = {
        {0, "00"},
        {127, "7F"},
        {128, "00 80"},
        {256, "01 00"},
        {65535, "00 FF FF"},
        {-1, "FF"},
        {-128, "80"},
        {-129, "FF 7F"},
        {-32768, "80 00"},
        {-32769, "FF 7F FF"},
        {2147483647, "7F FF FF FF"},
        {-2147483647 - 1, "80 00 00 00"},
    };
    std::vector<std::string> values;
    for (const auto& row : rows)
        values.push_back(std::to_string(row.first));
    // The decimal strings double as openssl INTEGER inputs, and one run returns all the contents
    // in row order.
    const std::vector<std::string> fromOpenSsl = OpenSslValues("INTEGER", values);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const byte_buffer contents = asn1_cv::IntegerContents(rows[i].first);
        EXPECT_EQ(HexOf(contents), rows[i].second) << values[i];
        EXPECT_EQ(HexOf(contents), HexOf(fromOpenSsl[i])) << values[i];
    }
}

TEST(Integer, UnsignedContents)
{
    // A magnitude whose top bit is set gets a 00 prefix; otherwise the same block comes back.
    EXPECT_EQ(HexOf(asn1_cv::UnsignedIntegerContents(BufferOf("80 00"))), "00 80 00");
    EXPECT_EQ(HexOf(asn1_cv::UnsignedIntegerContents(BufferOf("FF"))), "00 FF");
    const byte_buffer magnitude = BufferOf("01 00 01");
    const byte_buffer same = asn1_cv::UnsignedIntegerContents(magnitude);
    EXPECT_EQ(same.data(), magnitude.data()) << "shared, not copied";
    EXPECT_EQ(HexOf(asn1_cv::UnsignedIntegerContents(BufferOf("00 80"))), "00 80") << "leading zeros stay";
    // An empty magnitude stays empty rather than becoming 00.
    EXPECT_EQ(asn1_cv::UnsignedIntegerContents(byte_buffer()).length(), 0u);

    // openssl writes the same contents for the magnitude read as a non-negative number.
    const std::vector<std::string> fromOpenSsl = OpenSslValues("INTEGER", {"0x8000", "65537"});
    EXPECT_EQ(HexOf(asn1_cv::UnsignedIntegerContents(BufferOf("80 00"))), HexOf(fromOpenSsl[0]));
    EXPECT_EQ(HexOf(asn1_cv::UnsignedIntegerContents(BufferOf("01 00 01"))), HexOf(fromOpenSsl[1]));
}
