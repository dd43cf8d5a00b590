/*
 * Tests the asn1_cv DER encoder and decoder on small hand-built types. It covers TLV length
 * octets, header reading and element walks on raw buffers, then EncodeDer and DecodeDer over
 * sequence, choice, set_of and sequence_of classes. Their constructors register members with
 * component() and set optionality, tags and size bounds. Expected bytes come from fixed hex or
 * from openssl, and openssl output is also decoded and re-encoded to identical bytes. Failures
 * surface as runtime_error texts compared exactly, and a nonzero trace level passed as the last
 * argument writes diagnostics to std::clog, which ClogCapture collects.
 */
#include "crypto/asn1/Der.h"
#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/DerDecoder.h"
#include "crypto/asn1/DerEncoder.h"
#include "crypto/asn1/any.h"
#include "crypto/asn1/boolean.h"
#include "crypto/asn1/choice.h"
#include "crypto/asn1/integer.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/octet_string.h"
#include "crypto/asn1/sequence.h"
#include "crypto/asn1/sequence_of.h"
#include "crypto/asn1/set_of.h"
#include "crypto/asn1/utf8string.h"
#include "tests/crypto/asn1/HexText.h"
#include "tests/crypto/asn1/OpenSslCli.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

using asn1_cv::byte_buffer;

namespace {

// Runs f and returns the what() text of any std::exception it throws, or a marker when none is
// thrown, so messages compare as strings.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Captures what is written to std::clog while it lives.
class ClogCapture
{
public:
    // Swaps std::clog's stream buffer for the string stream's, and the destructor restores the old
    // one, so clog output is diverted only within the capture's scope.
    ClogCapture() : old_(std::clog.rdbuf(text_.rdbuf())) {}
    ~ClogCapture() { std::clog.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    // Declared before old_ because members initialize in declaration order, and old_'s initializer
    // already uses text_.
    std::ostringstream text_;
    std::streambuf* old_;
};

class TwoIntegers : public asn1_cv::sequence
{
public:
    TwoIntegers()
    {
        component(first, 1);
        // optionality 1 makes the second INTEGER OPTIONAL: it is left out of encoding when absent
        // and may be missing from input.
        component(second, 1).optionality = 1;
    }

    asn1_cv::integer first;
    asn1_cv::integer second;
};

class WithDefault : public asn1_cv::sequence
{
public:
    WithDefault()
    {
        // optionality 2 gives flag a DEFAULT, so without a value it is not encoded.
        component(flag, 2).optionality = 2;
        component(number, 2);
    }

    asn1_cv::boolean flag;
    asn1_cv::integer number;
};

using IntegerList = asn1_cv::_sequence_of<asn1_cv::integer, 1>;

// SEQUENCE { number INTEGER, inner SEQUENCE { a INTEGER OPTIONAL, b OCTET STRING OPTIONAL } OPTIONAL }
class OptionalInner : public asn1_cv::sequence
{
public:
    OptionalInner()
    {
        component(number, 1);
        // The inner SEQUENCE is OPTIONAL and so are both of its members, so it may end up with no
        // contents at all.
        component(inner, 1).optionality = 1;
    }

    class Inner : public asn1_cv::sequence
    {
    public:
        Inner()
        {
            component(a, 1).optionality = 1;
            component(b, 1).optionality = 1;
        }

        asn1_cv::integer a;
        asn1_cv::octet_string b;
    };

    asn1_cv::integer number;
    Inner inner;
};

// SEQUENCE { list [3] EXPLICIT SEQUENCE OF INTEGER (OPTIONAL or required, with bounds) }
class ListHolder : public asn1_cv::sequence
{
public:
    ListHolder(bool optional, int minimum)
    {
        // tagClass 2 with tagNumber 3 produces the A3 header in the expected bytes, while the
        // arguments choose OPTIONAL and minSize for each row.
        component(list, 2);
        list.tagClass = 2;
        list.tagNumber = 3;
        list.optionality = optional ? 1 : 0;
        list.minSize = minimum;
    }

    IntegerList list;
};

class IntegerOrOctets : public asn1_cv::choice
{
public:
    IntegerOrOctets()
    {
        component(number, 1);
        component(octets, 1);
    }

    asn1_cv::integer number;
    asn1_cv::octet_string octets;
};

// Both alternatives accept an INTEGER: the first one wins.
class TwoWaysToAnInteger : public asn1_cv::choice
{
public:
    TwoWaysToAnInteger()
    {
        component(first, 1);
        component(second, 1);
    }

    asn1_cv::integer first;
    asn1_cv::any second;
};

class IdAndAny : public asn1_cv::sequence
{
public:
    IdAndAny()
    {
        component(id, 1);
        // rest is an OPTIONAL untagged ANY that follows the OID.
        component(rest, 1).optionality = 1;
    }

    asn1_cv::object_identifier id;
    asn1_cv::any rest;
};

} // namespace

TEST(DerCoder, LengthOctets)
{
    struct Row
    {
        unsigned length;
        const char* header;
    };
    // Below 128 the length is one octet. From 128 on, 0x80 plus a count is followed by that many
    // big-endian length octets: 256 gives 82 01 00, and 16777216 needs 84 01 00 00 00.
    const Row rows[] = {
        {0, "04 00"},
        {127, "04 7F"},
        {128, "04 81 80"},
        {255, "04 81 FF"},
        {256, "04 82 01 00"},
        {65535, "04 82 FF FF"},
        {65536, "04 83 01 00 00"},
        {16777215, "04 83 FF FF FF"},
        {16777216, "04 84 01 00 00 00"},
    };
    for (const Row& row : rows) {
        const byte_buffer tlv = asn1_cv::EncodeTlv(0x04, byte_buffer(std::string(row.length, 'x')));
        const std::string header = BytesOf(row.header);
        ASSERT_EQ(tlv.length(), header.size() + row.length);
        EXPECT_EQ(HexOf(tlv.slice(0, static_cast<unsigned>(header.size()))), row.header);
        EXPECT_EQ(tlv.GetContents().length(), row.length);
    }
    // openssl writes the same headers (one run: a SEQUENCE of the OCTET STRINGs).
    const unsigned lengths[] = {127u, 128u, 255u, 256u, 65535u, 65536u};
    std::string config = "asn1 = SEQUENCE:strings\n[strings]\n";
    std::string ours;
    // Each OCTET STRING is 0xAA repeated, written for openssl as hex text. The same values are
    // wrapped in a locally built 30 header so that whole outputs can be compared.
    for (unsigned length : lengths) {
        config += "s" + std::to_string(length) +
                  " = FORMAT:HEX,OCTETSTRING:" + std::string(2 * std::size_t{length}, 'A') + "\n";
        ours += asn1_cv::EncodeTlv(0x04, byte_buffer(std::string(length, '\xAA'))).toString();
    }
    const std::string openssl = OpenSslCli::GenConf(config);
    const std::string expected = asn1_cv::EncodeTlv(0x30, byte_buffer(ours)).toString();
    // The first 16 bytes are compared as hex first so that a mismatch prints readably; the full
    // comparison follows.
    EXPECT_EQ(HexOf(openssl.substr(0, 16)), HexOf(expected.substr(0, 16)));
    EXPECT_TRUE(openssl == expected);
}

TEST(DerCoder, ReadingOneHeader)
{
    struct Row
    {
        const char* input;
        const char* contents; // nullptr: null buffer
    };
    // GetContents gives null for an indefinite length, a length field over four octets, a zero
    // length, or a header that does not fit. Otherwise it clips the contents to the bytes present.
    const Row rows[] = {
        {"04 80 01", nullptr}, // indefinite form
        {"04 85 00 00 00 00 01 01", nullptr},
        {"04 05 01 02", "01 02"}, // cut at the end
        {"04 81 03 01 02 03", "01 02 03"},
        {"04 81 03 01 02 03 FF", "01 02 03"},
        {"04 00", nullptr},
        {"04", nullptr},
        {"", nullptr},
        {"04 81", nullptr}, // length octets missing
        {"04 82 00", nullptr},
        {"04 84 FF FF FF FF 01", "01"}, // the largest length: no overflow, cut at the end
        {"04 82 00 02 AA BB", "AA BB"}, // a longer form than needed is accepted
    };
    for (const Row& row : rows) {
        const byte_buffer contents = BufferOf(row.input).GetContents();
        if (row.contents == nullptr) {
            EXPECT_TRUE(contents.IsNull()) << row.input;
        } else {
            EXPECT_EQ(HexOf(contents), row.contents) << row.input;
            // GetContentsCopy must yield the same bytes as the shared GetContents.
            EXPECT_EQ(HexOf(BufferOf(row.input).GetContentsCopy()), row.contents) << row.input;
        }
    }
    EXPECT_EQ(BufferOf("30 00").FirstByte(), 0x30);
    EXPECT_EQ(byte_buffer().FirstByte(), 0);
}

TEST(DerCoder, ElementWalk)
{
    struct Row
    {
        const char* input;
        unsigned count;
        const char* elements[3]; // GetElement(0..2); nullptr: null buffer
    };
    // CountElements and GetElement walk TLVs from the start. The walk ends at a 00 tag, at an
    // unreadable header or at the end, and an element cut short is still returned, clipped.
    const Row rows[] = {
        {"02 01 05 04 00", 2, {"02 01 05", "04 00", nullptr}},
        {"02 01 05 00 00 02 01 06", 1, {"02 01 05", nullptr, nullptr}}, // a 00 tag ends the walk
        {"04 80 01", 0, {nullptr, nullptr, nullptr}},
        {"02", 0, {nullptr, nullptr, nullptr}},
        {"02 01 05 04", 1, {"02 01 05", nullptr, nullptr}}, // one octet left: no element
        {"02 03 05", 1, {"02 03 05", nullptr, nullptr}},    // cut at the end
        {"04 84 FF FF FF FF 00 02 01 05", 1, {"04 84 FF FF FF FF 00 02 01 05", nullptr, nullptr}},
        {"02 01 05 04 81", 1, {"02 01 05", nullptr, nullptr}}, // a header that does not fit
        {"30 00 30 00 30 00", 3, {"30 00", "30 00", "30 00"}},
    };
    for (const Row& row : rows) {
        const byte_buffer input = BufferOf(row.input);
        EXPECT_EQ(input.CountElements(), row.count) << row.input;
        for (int i = 0; i < 3; ++i) {
            const byte_buffer element = input.GetElement(i);
            if (row.elements[i] == nullptr)
                EXPECT_TRUE(element.IsNull()) << row.input << " #" << i;
            else
                EXPECT_EQ(HexOf(element), row.elements[i]) << row.input << " #" << i;
        }
        // A negative index gives null rather than an element.
        EXPECT_TRUE(input.GetElement(-1).IsNull());
    }
}

TEST(DerCoder, OptionalMembers)
{
    TwoIntegers two;
    two.first.value = BufferOf("05");
    // The absent OPTIONAL member is left out, so 30 03 wraps only 02 01 05.
    const byte_buffer der = asn1_cv::EncodeDer(two, 0);
    EXPECT_EQ(HexOf(der), "30 03 02 01 05");

    TwoIntegers back;
    asn1_cv::DecodeDer(der, back, 0);
    EXPECT_EQ(HexOf(*back.first.value.get()), "05");
    // A member missing from the input reads false for both HasValue and present.
    EXPECT_FALSE(back.second.HasValue());
    EXPECT_FALSE(back.second.present);

    TwoIntegers both;
    asn1_cv::DecodeDer(BufferOf("30 06 02 01 05 02 01 06"), both, 0);
    EXPECT_TRUE(both.second.present);
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(both, 0)), "30 06 02 01 05 02 01 06");

    WithDefault withDefault;
    withDefault.number.value = BufferOf("01");
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(withDefault, 0)), "30 03 02 01 01")
        << "DEFAULT without value left out";
    withDefault.flag.value = BufferOf("FF");
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(withDefault, 0)), "30 06 01 01 FF 02 01 01");

    asn1_cv::boolean required;
    // A required member with no value makes EncodeDer throw.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(required, 0); }), "asn1_cv::EncodeDer() : Encoding failed");
    required.value = byte_buffer();
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(required, 0)), "01 00") << "set but null: empty contents";
}

TEST(DerCoder, OptionalSequenceWithoutContents)
{
    OptionalInner value;
    value.number.value = BufferOf("01");
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(value, 0)), "30 03 02 01 01") << "no member has contents: left out";

    value.inner.b.value = byte_buffer();
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(value, 0)), "30 03 02 01 01") << "a null value is no contents";

    // present forces the empty OCTET STRING out, so inner encodes as 30 02 04 00.
    value.inner.b.present = true;
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(value, 0)), "30 07 02 01 01 30 02 04 00") << "a present member counts";

    OptionalInner withValue;
    withValue.number.value = BufferOf("01");
    withValue.inner.a.value = BufferOf("02");
    const byte_buffer der = asn1_cv::EncodeDer(withValue, 0);
    EXPECT_EQ(HexOf(der), "30 08 02 01 01 30 03 02 01 02");
    OptionalInner back;
    asn1_cv::DecodeDer(der, back, 0);
    EXPECT_TRUE(back.inner.present);
    EXPECT_TRUE(back.inner.a.present);
    EXPECT_FALSE(back.inner.b.present);
}

TEST(DerCoder, OptionalExplicitListMatrix)
{
    struct Row
    {
        bool optional;
        int minimum;
        bool present;
        const char* expected; // nullptr: encoding fails
    };
    // An OPTIONAL empty list is left out unless present with minSize 0, and a required empty list
    // is written as A3 02 30 00. With minSize 1 an empty list is left out when OPTIONAL, even if
    // present, and makes encoding fail when required.
    const Row rows[] = {
        {true, 0, false, "30 00"},
        {true, 0, true, "30 04 A3 02 30 00"},
        {false, 0, false, "30 04 A3 02 30 00"},
        {false, 0, true, "30 04 A3 02 30 00"},
        {true, 1, false, "30 00"},
        {true, 1, true, "30 00"},
        {false, 1, false, nullptr},
    };
    for (const Row& row : rows) {
        ListHolder holder(row.optional, row.minimum);
        holder.list.present = row.present;
        const std::string label = std::string(row.optional ? "OPTIONAL" : "required") + " min " +
                                  std::to_string(row.minimum) + (row.present ? " present" : "");
        if (row.expected == nullptr) {
            EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(holder, 0); }),
                      "asn1_cv::EncodeDer() : Encoding failed")
                << label;
            continue;
        }
        EXPECT_EQ(HexOf(asn1_cv::EncodeDer(holder, 0)), row.expected) << label;
    }

    ListHolder withItems(true, 1);
    // One item satisfies minSize 1, so A3 05 wraps 30 03 02 01 07.
    withItems.list.SetNumComponents(1);
    withItems.list.GetComponent(0).value = BufferOf("07");
    const byte_buffer der = asn1_cv::EncodeDer(withItems, 0);
    EXPECT_EQ(HexOf(der), "30 07 A3 05 30 03 02 01 07");
    ListHolder back(true, 1);
    asn1_cv::DecodeDer(der, back, 0);
    EXPECT_TRUE(back.list.present);
    EXPECT_EQ(back.list.count, 1u);
}

TEST(DerCoder, ChoiceSelection)
{
    IntegerOrOctets none;
    // A CHOICE with no alternative holding a value cannot be encoded.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(none, 0); }), "asn1_cv::EncodeDer() : Encoding failed");

    IntegerOrOctets one;
    one.octets.value = BufferOf("AB");
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(one, 0)), "04 01 AB") << "the one alternative that encodes";

    IntegerOrOctets both;
    both.number.value = BufferOf("01");
    both.octets.value = BufferOf("AB");
    // Two alternatives with values and none selected is refused; setting selected decides between
    // them.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(both, 0); }), "asn1_cv::EncodeDer() : Encoding failed");
    both.octets.selected = true;
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(both, 0)), "04 01 AB");
    both.number.selected = true;
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(both, 0)), "04 01 AB") << "a selected output wins even then";

    TwoWaysToAnInteger decoded;
    // Decoding tries the alternatives in registration order and stops at the first match, marking
    // it selected and copying its value into the CHOICE's own value.
    asn1_cv::DecodeDer(BufferOf("02 01 09"), decoded, 0);
    EXPECT_TRUE(decoded.first.selected);
    EXPECT_FALSE(decoded.second.selected);
    EXPECT_FALSE(decoded.second.HasValue()) << "later alternatives are not tried";
    EXPECT_EQ(HexOf(*decoded.value.get()), "09") << "the CHOICE keeps the alternative's value";
}

TEST(DerCoder, DecoderBounds)
{
    using Set = asn1_cv::_set_of<asn1_cv::integer, 1>;
    std::string elements;
    // Thirty-three elements are more than this set_of takes, so SetNumComponents throws and
    // DecodeDer prefixes its text.
    for (int i = 0; i < 33; ++i)
        elements += BytesOf("02 01 01");
    const byte_buffer thirtyThree = asn1_cv::EncodeTlv(0x31, byte_buffer(elements));
    Set set;
    EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(thirtyThree, set, 0); }),
              "asn1_cv::DecodeDer() : Decoding failed: asn1_cv::_set_of<>::SetNumComponents() - Too many "
              "components");

    Set atLeastOne;
    atLeastOne.minSize = 1;
    // minSize and maxSize are checked against the decoded item count, and the message reaches the
    // caller with the DecodeDer prefix.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(BufferOf("31 00"), atLeastOne, 0); }),
              "asn1_cv::DecodeDer() : Decoding failed: DerDecoder::ConstructedMatch() : Number of items in "
              "sequence "
              "or set < minimum size");
    Set atMostOne;
    atMostOne.maxSize = 1;
    EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(BufferOf("31 06 02 01 01 02 01 02"), atMostOne, 0); }),
              "asn1_cv::DecodeDer() : Decoding failed: DerDecoder::ConstructedMatch() : Number of items in "
              "sequence "
              "or set > maximum size");

    TwoIntegers wrongTag;
    // A SET tag (31) where a SEQUENCE is expected gives the bare message, while the decoder object
    // reports failure on empty input by returning false.
    EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(BufferOf("31 03 02 01 05"), wrongTag, 0); }),
              "asn1_cv::DecodeDer() : Decoding failed");
    asn1_cv::DerDecoder decoder;
    EXPECT_FALSE(decoder(BufferOf(""), wrongTag, false));
}

TEST(DerCoder, LenientReading)
{
    TwoIntegers trailing;
    // Bytes after the outer TLV are ignored.
    asn1_cv::DecodeDer(BufferOf("30 03 02 01 05 FF FF"), trailing, 0);
    EXPECT_EQ(HexOf(*trailing.first.value.get()), "05");

    TwoIntegers extra;
    // A third INTEGER beyond the two members is ignored, not an error.
    asn1_cv::DecodeDer(BufferOf("30 09 02 01 05 02 01 06 02 01 07"), extra, 0);
    EXPECT_EQ(HexOf(*extra.second.value.get()), "06");

    asn1_cv::octet_string truncated;
    // A length of 5 with only 2 bytes present decodes those 2 bytes.
    asn1_cv::DecodeDer(BufferOf("04 05 01 02"), truncated, 0);
    EXPECT_EQ(HexOf(*truncated.value.get()), "01 02");

    asn1_cv::octet_string empty;
    // Zero-length contents still set a value, so it re-encodes as 04 00.
    asn1_cv::DecodeDer(BufferOf("04 00"), empty, 0);
    ASSERT_TRUE(empty.HasValue());
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(empty, 0)), "04 00");

    // An OPTIONAL untagged ANY at the end matches the elements running out.
    IdAndAny withoutRest;
    asn1_cv::DecodeDer(BufferOf("30 03 06 01 2A"), withoutRest, 0);
    // rest counts as present after decoding, yet with no value it is not written back.
    EXPECT_TRUE(withoutRest.rest.present);
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(withoutRest, 0)), "30 03 06 01 2A");
}

// Input made by openssl, independently of this library's encoder.
TEST(DerCoder, DecodesOpenSslOutput)
{
    // The ANY captures openssl's whole NULL TLV, 05 00, so re-encoding reproduces openssl's bytes
    // exactly.
    const std::string der = OpenSslCli::GenConf("asn1 = SEQUENCE:alg\n"
                                                "[alg]\n"
                                                "algorithm = OID:sha256WithRSAEncryption\n"
                                                "parameters = NULL\n");
    IdAndAny alg;
    asn1_cv::DecodeDer(byte_buffer(der), alg, 0);
    EXPECT_EQ(asn1_cv::OidToString(*alg.id.value.get()), "1.2.840.113549.1.1.11");
    EXPECT_EQ(HexOf(*alg.rest.value.get()), "05 00");
    EXPECT_EQ(asn1_cv::EncodeDer(alg, 0).toString(), der);

    const std::string list = OpenSslCli::GenConf("asn1 = EXPLICIT:3,SEQUENCE:numbers\n"
                                                 "[numbers]\n"
                                                 "a = INTEGER:1\n"
                                                 "b = INTEGER:-300\n"
                                                 "c = INTEGER:0x1234567890\n");
    IntegerList numbers;
    // These settings match openssl's EXPLICIT:3 wrapper, so the A3 header is unwrapped before the
    // SEQUENCE.
    numbers.tagClass = 2;
    numbers.tagNumber = 3;
    numbers.tagging = 2;
    asn1_cv::DecodeDer(byte_buffer(list), numbers, 0);
    ASSERT_EQ(numbers.count, 3u);
    // -300 in two's complement is 65536 - 300 = 65236 = 0xFED4.
    EXPECT_EQ(HexOf(*numbers.GetComponent(1).value.get()), "FE D4");
    EXPECT_EQ(HexOf(*numbers.GetComponent(2).value.get()), "12 34 56 78 90");
    EXPECT_EQ(asn1_cv::EncodeDer(numbers, 0).toString(), list);
}

TEST(DerCoder, EncoderEntry)
{
    asn1_cv::integer missing;
    byte_buffer out("kept");
    asn1_cv::DerEncoder encoder;
    EXPECT_FALSE(encoder(missing, out, false));
    EXPECT_EQ(out.toString(), "kept") << "a failed encoding leaves the caller's buffer";

    asn1_cv::integer present;
    present.value = BufferOf("01");
    // On success the caller's buffer is replaced with the TLV.
    EXPECT_TRUE(encoder(present, out, false));
    EXPECT_EQ(HexOf(out), "02 01 01");
}

TEST(DerCoder, TraceModes)
{
    TwoIntegers missing; // the required first member has no value
    std::string trace;
    {
        ClogCapture capture;
        // With trace level 1 a failed encoding is rerun traced, and the log shows both failures,
        // the first before the second.
        EXPECT_EQ(ErrorOf([&] { asn1_cv::EncodeDer(missing, 1); }), "asn1_cv::EncodeDer() : Encoding failed");
        trace = capture.text();
    }
    for (const char* line : {"Encoding failed.", "Output of 2nd DER encoding:",
                             "DerEncoder::operator() : Encoding failed", "2nd encoding failed"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;
    EXPECT_LT(trace.find("Encoding failed."), trace.find("2nd encoding failed"));

    TwoIntegers good;
    good.first.value = BufferOf("05");
    {
        ClogCapture capture;
        // Level 2 also traces a successful encoding, one line per value with its type, tag mode
        // and contents.
        asn1_cv::EncodeDer(good, 2);
        trace = capture.text();
    }
    EXPECT_NE(trace.find("asn1_cv::integer INTEGER IMPLICIT : 05 (+)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("+++"), std::string::npos) << trace;

    {
        ClogCapture capture;
        // A SET fed to the SEQUENCE type fails and is rerun traced in the same way.
        EXPECT_EQ(ErrorOf([&] { asn1_cv::DecodeDer(BufferOf("31 00"), good, 1); }),
                  "asn1_cv::DecodeDer() : Decoding failed");
        trace = capture.text();
    }
    for (const char* line : {"Decoding failed.", "Output of 2nd DER decoding:", "2nd decoding failed"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;

    using Set = asn1_cv::_set_of<asn1_cv::integer, 1>;
    Set atLeastOne;
    atLeastOne.minSize = 1;
    {
        ClogCapture capture;
        EXPECT_THROW(asn1_cv::DecodeDer(BufferOf("31 00"), atLeastOne, 1), std::runtime_error)
            << "the traced second run's exception passes out";
        trace = capture.text();
    }
    // The log records the text of the exception thrown by ConstructedMatch in the rerun.
    EXPECT_NE(trace.find("Decoding failed with exception: DerDecoder::ConstructedMatch()"), std::string::npos)
        << trace;
}
