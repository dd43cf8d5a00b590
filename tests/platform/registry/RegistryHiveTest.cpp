/*
 * Tests RegistryHive, which reads .reg export text into a tree of RegistryKey objects and writes
 * that tree back out. It reports each bad line as a Problem with a line number and reason while
 * keeping the good lines. Each case parses or builds a hive for HKEY_LOCAL_MACHINE and finds keys
 * through canonicalPath, which joins the Wow6432Node view into the plain SOFTWARE path. Values are
 * compared as raw bytes, with text as UTF-16LE from utf16Bytes. Other cases cover case-folded
 * comparison and hashing, value order and spelling across many values, the 512-level limit and
 * deep trees on a small stack.
 */
#include "platform/registry/RegistryHive.h"
#include "platform/registry/Utf16Text.h"

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>
#include <set>

#include <functional>
#include <pthread.h>

using namespace winreg_compat;

namespace {

// Every parse and canonicalPath call uses this hive name, so sections under another root are
// reported.
const std::string Machine = "HKEY_LOCAL_MACHINE";
// Version 5 header with CRLF and a blank line, prepended to most inputs so only the section and
// value lines vary.
const std::string V5 = "Windows Registry Editor Version 5.00\r\n\r\n";

// Two hex digits per byte: "0a000000" is the little-endian DWORD 10 as value data stores it.
std::string bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Splits a path below the machine hive's root into canonical names: u"SOFTWARE\\Wow6432Node\\X"
// becomes {SOFTWARE, X}.
std::vector<std::u16string> path(const std::u16string& text)
{
    return RegistryHive::canonicalPath(Machine, {}, text);
}

// One parse input and where its value must land: key path, value name (empty for the default
// value), expected type and exact data bytes.
struct ReadCase
{
    const char* what;
    std::string text;
    std::u16string key;
    std::u16string value;
    DWORD type;
    std::string data;
};

} // namespace

// Each case parses on its own, must report no problem, and must store one value with exactly the
// expected type and bytes. Text keeps its terminating NUL, so "" gives two zero bytes. A dword
// becomes four little-endian bytes: dword:1234ABCD gives CD AB 34 12, and dword:7 is padded to 07
// 00 00 00.
TEST(RegistryHiveTest, ReadsEveryValueForm)
{
    const std::string section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel]\r\n";
    // REGEDIT4 files read 8-bit text as Latin-1 and hex(2) data as single-byte characters widened
    // to UTF-16, so 25,41,25,00 gives %A% just like the version 5 form.
    const ReadCase cases[] = {
        {"quoted text", V5 + section + "\"ProductName\"=\"Tarnwick\"\r\n", u"SOFTWARE\\Brondel",
         u"ProductName", REG_SZ, utf16Bytes(u"Tarnwick")},
        {"escapes", V5 + section + "\"AppletPath\"=\"C:\\\\Program Files\\\\x \\\"q\\\"\"\r\n",
         u"SOFTWARE\\Brondel", u"AppletPath", REG_SZ, utf16Bytes(u"C:\\Program Files\\x \"q\"")},
        {"text ending in a backslash is not continued", V5 + section + "\"P\"=\"C:\\\\\"\r\n\"Q\"=\"x\"\r\n",
         u"SOFTWARE\\Brondel", u"Q", REG_SZ, utf16Bytes(u"x")},
        {"empty text", V5 + section + "\"E\"=\"\"\n", u"SOFTWARE\\Brondel", u"E", REG_SZ, bytes("0000")},
        {"utf-8 text", V5 + section + "\"N\"=\"caf\xc3\xa9 \xe2\x82\xac\"\n", u"SOFTWARE\\Brondel", u"N",
         REG_SZ, utf16Bytes(u"caf\u00e9 \u20ac")},
        {"legacy 8-bit text", "REGEDIT4\n\n" + section + "\"N\"=\"caf\xe9\"\n", u"SOFTWARE\\Brondel", u"N",
         REG_SZ, utf16Bytes(u"caf\u00e9")},
        {"dword", V5 + section + "\"V\"=dword:0000000a\n", u"SOFTWARE\\Brondel", u"V", REG_DWORD,
         bytes("0a000000")},
        {"upper-case export",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BRONDEL]\r\n\"V\"=DWORD:1234ABCD\r\n",
         u"SOFTWARE\\Brondel", u"v", REG_DWORD, bytes("cdab3412")},
        {"short dword", V5 + section + "\"V\"=dword:7\n", u"SOFTWARE\\Brondel", u"V", REG_DWORD,
         bytes("07000000")},
        {"binary", V5 + section + "\"ATR\"=hex:3b,02,14,50\n", u"SOFTWARE\\Brondel", u"ATR", REG_BINARY,
         bytes("3b021450")},
        {"binary over lines", V5 + section + "\"K\"=HEX:00,01,02,\\\r\n  03,04,\\\n    05\r\n",
         u"SOFTWARE\\Brondel", u"K", REG_BINARY, bytes("000102030405")},
        {"empty binary", V5 + section + "\"K\"=hex:\n", u"SOFTWARE\\Brondel", u"K", REG_BINARY, ""},
        {"expand string, version 5", V5 + section + "\"X\"=hex(2):25,00,41,00,25,00,00,00\n",
         u"SOFTWARE\\Brondel", u"X", REG_EXPAND_SZ, utf16Bytes(u"%A%")},
        {"expand string, REGEDIT4", "REGEDIT4\n\n" + section + "\"X\"=hex(2):25,41,25,00\n",
         u"SOFTWARE\\Brondel", u"X", REG_EXPAND_SZ, utf16Bytes(u"%A%")},
        {"other type number in hex", V5 + section + "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n",
         u"SOFTWARE\\Brondel", u"Q", REG_QWORD, bytes("0100000000000000")},
        {"default value", V5 + section + "@=\"d\"\n", u"SOFTWARE\\Brondel", u"", REG_SZ, utf16Bytes(u"d")},
        {"later line wins", V5 + section + "\"V\"=\"a\"\n\"v\"=\"b\"\n", u"SOFTWARE\\Brondel", u"V", REG_SZ,
         utf16Bytes(u"b")},
        {"comments and blanks", V5 + "; comment\n\n" + section + "  ; indented\n\"V\"=\"a\"  \n",
         u"SOFTWARE\\Brondel", u"V", REG_SZ, utf16Bytes(u"a")},
        {"short root name", V5 + "[HKLM\\SOFTWARE\\Brondel]\n\"V\"=\"a\"\n", u"SOFTWARE\\Brondel", u"V",
         REG_SZ, utf16Bytes(u"a")},
        {"32-bit alias in a section",
         V5 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel]\n\"V\"=\"a\"\n", u"SOFTWARE\\Brondel",
         u"V", REG_SZ, utf16Bytes(u"a")},
        {"names compare without case", V5 + section + "\"ProductName\"=\"T\"\n", u"software\\BRONDEL",
         u"PRODUCTNAME", REG_SZ, utf16Bytes(u"T")},
        {"utf-8 byte-order mark", "\xef\xbb\xbf" + V5 + section + "\"V\"=\"a\"\n", u"SOFTWARE\\Brondel", u"V",
         REG_SZ, utf16Bytes(u"a")},
    };
    for (const ReadCase& c : cases) {
        std::vector<RegistryHive::Problem> problems;
        RegistryHive hive = RegistryHive::parse(Machine, c.text, problems);
        // Prints the first reason, so a failing case shows why the parser objected.
        EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0].reason);
        const RegistryKey* key = hive.find(path(c.key));
        // ASSERT ends the whole test at the first case whose key is absent, because the next steps
        // would dereference null.
        ASSERT_NE(key, nullptr) << c.what;
        const RegistryValue* value = key->value(c.value);
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_EQ(value->type, c.type) << c.what;
        EXPECT_EQ(value->data, c.data) << c.what;
    }
}

TEST(RegistryHiveTest, ReadsUtf16FilesThatRegeditSaves)
{
    const std::u16string text = u"Windows Registry Editor Version "
                                u"5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"V\"=\"\u00e9\"\r\n";
    std::vector<RegistryHive::Problem> problems;
    // \xff\xfe is the UTF-16LE byte-order mark; utf16Bytes with false leaves off the terminating
    // NUL, so the body is just the encoded text.
    RegistryHive hive = RegistryHive::parse(Machine, "\xff\xfe" + utf16Bytes(text, false), problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_NE(hive.find(path(u"SOFTWARE\\A")), nullptr);
    EXPECT_EQ(hive.find(path(u"SOFTWARE\\A"))->value(u"V")->data, utf16Bytes(u"\u00e9"));
}

TEST(RegistryHiveTest, ReportsMalformedLinesAndKeepsTheRest)
{
    struct ProblemCase
    {
        const char* what;
        std::string badLine;
        const char* reason;
    };
    const ProblemCase cases[] = {
        {"bad hex byte", "\"B\"=hex:3g,00", "bad hex byte"},
        {"hex byte too long", "\"B\"=hex:300", "bad hex byte"},
        {"unknown type", "\"B\"=foo:12", "unknown value type"},
        {"unquoted data", "\"B\"=12", "unknown value type"},
        {"bad hex type", "\"B\"=hex(zz):00", "bad hex type"},
        {"dword too long", "\"B\"=dword:123456789", "bad dword"},
        {"dword not hex", "\"B\"=dword:xyz", "bad dword"},
        {"unterminated text", "\"B\"=\"abc", "unterminated quoted text"},
        {"unterminated name", "\"B=\"abc\"", "missing '='"},
        {"unknown escape", "\"B\"=\"a\\nb\"", "unknown escape"},
        {"text after the text", "\"B\"=\"a\" x", "text after the closing quote"},
        {"missing equals", "\"B\" \"a\"", "missing '='"},
        {"value deletion", "\"B\"=-", "value deletion is not supported"},
        {"stray line", "garbage", "unrecognised line"},
    };
    for (const ProblemCase& c : cases) {
        const std::string text =
            V5 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"Good1\"=\"x\"\n" + c.badLine + "\n\"Good2\"=dword:1\n";
        std::vector<RegistryHive::Problem> problems;
        RegistryHive hive = RegistryHive::parse(Machine, text, problems);
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0].line, 5) << c.what;
        EXPECT_NE(problems[0].reason.find(c.reason), std::string::npos)
            << c.what << ": " << problems[0].reason;
        const RegistryKey* key = hive.find(path(u"SOFTWARE\\A"));
        ASSERT_NE(key, nullptr) << c.what;
        EXPECT_NE(key->value(u"Good1"), nullptr) << c.what;
        EXPECT_NE(key->value(u"Good2"), nullptr) << c.what;
        EXPECT_EQ(key->value(u"B"), nullptr) << c.what;
    }
}

TEST(RegistryHiveTest, ReportsMalformedSectionsAndSkipsTheirValues)
{
    struct SectionCase
    {
        const char* what;
        std::string section;
        const char* reason;
    };
    const SectionCase cases[] = {
        {"unterminated", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B", "unterminated key name"},
        {"other hive", "[HKEY_CURRENT_USER\\SOFTWARE\\B]", "key outside of HKEY_LOCAL_MACHINE"},
        {"deletion", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\B]", "key deletion is not supported"},
        {"empty name", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\B]", "empty key name"},
        {"trailing separator", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B\\]", "empty key name"},
    };
    for (const SectionCase& c : cases) {
        const std::string text =
            V5 + c.section + "\n\"Lost\"=\"x\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\n\"Kept\"=\"y\"\n";
        std::vector<RegistryHive::Problem> problems;
        RegistryHive hive = RegistryHive::parse(Machine, text, problems);
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0].line, 3) << c.what;
        EXPECT_NE(problems[0].reason.find(c.reason), std::string::npos)
            << c.what << ": " << problems[0].reason;
        EXPECT_EQ(hive.find(path(u"SOFTWARE\\B")), nullptr) << c.what;
        ASSERT_NE(hive.find(path(u"SOFTWARE\\C")), nullptr) << c.what;
        EXPECT_NE(hive.find(path(u"SOFTWARE\\C"))->value(u"Kept"), nullptr) << c.what;
    }
}

TEST(RegistryHiveTest, WholeFileProblems)
{
    struct FileCase
    {
        const char* what;
        std::string text;
        int line;
    };
    const FileCase cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=\"x\"\n", 1},
        {"wrong header after blanks", "\n\nREGEDIT5\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n", 3},
        {"value before any key", V5 + "\"V\"=\"x\"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n", 3},
        {"continuation at the end", V5 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=hex:00,\\", 4},
        {"broken utf-16", std::string("\xff\xfe\x00\xd8", 4), 1},
    };
    for (const FileCase& c : cases) {
        std::vector<RegistryHive::Problem> problems;
        RegistryHive hive = RegistryHive::parse(Machine, c.text, problems);
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0].line, c.line) << c.what;
        const RegistryKey* key = hive.find(path(u"SOFTWARE\\A"));
        EXPECT_TRUE(key == nullptr || key->value(u"V") == nullptr) << c.what;
    }
}

// Empty text, blank lines alone and the header alone each give a hive with no keys and no
// problems.
TEST(RegistryHiveTest, EmptyFilesAreValidEmptyHives)
{
    for (const std::string& text : {std::string(), std::string("\n\n  \n"), V5}) {
        std::vector<RegistryHive::Problem> problems;
        RegistryHive hive = RegistryHive::parse(Machine, text, problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_TRUE(hive.root().children.empty());
    }
}

// Builds a hive with create and setValue, writes it out and parses the text again. Every value
// must come back with the same name, type and bytes, in the order it was set.
TEST(RegistryHiveTest, WrittenFileReadsBackByteForByte)
{
    RegistryHive hive(Machine);
    bool created = false;
    RegistryKey& key = hive.create(path(u"SOFTWARE\\Brondel\\Tarnwick\\2.0"), created);
    EXPECT_TRUE(created);
    std::string longData;
    // 128 bytes of i*7 wrapped to 8 bits, long enough that its hex line must wrap to stay under
    // the 80-character check below.
    for (int i = 0; i < 128; ++i) {
        longData.push_back(static_cast<char>(i * 7));
    }
    // Several values are ones plain quoted text cannot carry exactly: no NUL, odd size, embedded
    // NUL, lone surrogate, a three-byte dword. They must still read back byte for byte, and the
    // checks below pin the hex(1) form for the one without a NUL.
    const std::vector<RegistryValue> values = {
        {u"ProductName", REG_SZ, utf16Bytes(u"Tarnwick")},
        {u"Counted without NUL", REG_SZ, utf16Bytes(u"abc", false)},
        {u"Two lines", REG_SZ, utf16Bytes(u"a\r\nb")},
        {u"Embedded NUL", REG_SZ, utf16Bytes(std::u16string(u"a\0b", 3))},
        {u"Odd size", REG_SZ, bytes("414200")},
        {u"Lone surrogate", REG_SZ, utf16Bytes(u"\xd800")},
        {u"Expand", REG_EXPAND_SZ, utf16Bytes(u"%PATH%")},
        {u"Number", REG_DWORD, bytes("07000000")},
        {u"Short number", REG_DWORD, bytes("070000")},
        {u"AppletSignature", REG_BINARY, longData},
        {u"Empty", REG_BINARY, ""},
        {u"", REG_SZ, utf16Bytes(u"default")},
        {u"Quote \" and \\ in \u00e9 name", REG_SZ, utf16Bytes(u"C:\\x\\\"y\"")},
        {u"None", REG_NONE, bytes("01")},
    };
    for (const RegistryValue& v : values) {
        key.setValue(v.name, v.type, v.data);
    }
    hive.create(path(u"SOFTWARE\\Empty key"), created);
    // The top key of the hive holds a value too, which must also survive the trip.
    hive.root().setValue(u"At the root", REG_DWORD, bytes("01000000"));

    const std::string text = hive.serialize();
    std::vector<RegistryHive::Problem> problems;
    RegistryHive again = RegistryHive::parse(Machine, text, problems);
    ASSERT_TRUE(problems.empty()) << text;
    const RegistryKey* read = again.find(path(u"SOFTWARE\\Brondel\\Tarnwick\\2.0"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->values().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        std::string name;
        utf8FromUtf16(values[i].name, name);
        EXPECT_EQ(read->values()[i]->name, values[i].name) << name;
        EXPECT_EQ(read->values()[i]->type, values[i].type) << name;
        EXPECT_EQ(read->values()[i]->data, values[i].data) << name;
    }
    EXPECT_NE(again.find(path(u"SOFTWARE\\Empty key")), nullptr);
    ASSERT_NE(again.root().value(u"At the root"), nullptr);

    // The writer uses LF line ends, eight-digit dwords, hex(2) for expand strings and @ for the
    // default value.
    EXPECT_NE(text.find("\n\"ProductName\"=\"Tarnwick\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"Number\"=dword:00000007\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"Expand\"=hex(2):25,00,50,00"), std::string::npos);
    EXPECT_NE(text.find("\n\"Counted without NUL\"=hex(1):61,00,62,00,63,00\n"), std::string::npos);
    EXPECT_NE(text.find("\n@=\"default\"\n"), std::string::npos);
    // Every line, hex continuation lines included, must stay within 80 characters.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
}

// Children are ordered by folded name, giving a, b, B2, C. Creating software\A finds the existing
// a instead of adding a key, so created is false.
TEST(RegistryHiveTest, SubkeysAreSortedWithoutCase)
{
    RegistryHive hive(Machine);
    bool created = false;
    for (const char16_t* name : {u"b", u"C", u"a", u"B2"}) {
        hive.create(path(std::u16string(u"SOFTWARE\\") + name), created);
    }
    hive.create(path(u"software\\A"), created);
    EXPECT_FALSE(created);
    std::u16string order;
    for (const auto& entry : hive.find(path(u"SOFTWARE"))->children) {
        order += entry.first + u" ";
    }
    EXPECT_EQ(order, u"a b B2 C ");
}

// Wow6432Node is dropped only directly under SOFTWARE in HKEY_LOCAL_MACHINE, even when SOFTWARE
// comes from the parent argument; elsewhere and in other hives it stays. Kept names keep their
// given case, and empty segments from leading, doubled or trailing backslashes vanish.
TEST(RegistryHiveTest, CanonicalPathJoinsTheTwoViewsOnlyInTheMachineHive)
{
    using Path = std::vector<std::u16string>;
    EXPECT_EQ(RegistryHive::canonicalPath(Machine, {}, u"SOFTWARE\\Wow6432Node\\X"),
              (Path{u"SOFTWARE", u"X"}));
    EXPECT_EQ(RegistryHive::canonicalPath(Machine, {}, u"software\\WOW6432NODE"), (Path{u"software"}));
    EXPECT_EQ(RegistryHive::canonicalPath(Machine, {u"SOFTWARE"}, u"Wow6432Node\\X"),
              (Path{u"SOFTWARE", u"X"}));
    EXPECT_EQ(RegistryHive::canonicalPath(Machine, {}, u"Other\\Wow6432Node\\X"),
              (Path{u"Other", u"Wow6432Node", u"X"}));
    EXPECT_EQ(RegistryHive::canonicalPath("HKEY_CURRENT_USER", {}, u"SOFTWARE\\Wow6432Node\\X"),
              (Path{u"SOFTWARE", u"Wow6432Node", u"X"}));
    EXPECT_EQ(RegistryHive::canonicalPath(Machine, {}, u"\\A\\\\B\\"), (Path{u"A", u"B"}));
}

// Letters beyond ASCII are upper-cased (Latin-1, Greek, Cyrillic), while the division sign stays
// as it is and thorn maps to capital thorn.
TEST(RegistryHiveTest, FoldsLettersBeyondAscii)
{
    EXPECT_EQ(foldName(u"Caf\u00e9 \u03b1\u0430\u0451"), u"CAF\u00c9 \u0391\u0410\u0401");
    EXPECT_EQ(foldName(u"\u00f7\u00fe"), u"\u00f7\u00de");

    // Names are compared, ordered and hashed without being folded first: each as their folded forms.
    const std::u16string names[] = {u"",        u"a",          u"A",          u"b",      u"B2",  u"ab",
                                    u"\u00e9",  u"\u00c9",     u"\u00f7",     u"\u00d7", u"[",   u"_",
                                    u"\u03b1",  u"\u0391",     u"\u0451",     u"\u0401", u"z\u0430", u"Z\u0410x"};
    // Every ordered pair, each name with itself included, checks that foldedLess, foldedEqual and
    // foldedHash agree with comparing the foldName results.
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            // Narrowing each code unit to a char is enough to tell the pairs apart in the trace.
            SCOPED_TRACE(std::string(a.begin(), a.end()) + " / " + std::string(b.begin(), b.end()));
            EXPECT_EQ(foldedLess(a, b), foldName(a) < foldName(b));
            EXPECT_EQ(foldedEqual(a, b), foldName(a) == foldName(b));
            if (foldName(a) == foldName(b)) {
                EXPECT_EQ(foldedHash(a), foldedHash(b));
            }
        }
    }
}

// Names that someone chose to share one slot of a key's value index: under the unkeyed hash the
// index once took (FNV-1a of the folded name, then MurmurHash3's finaliser) the low 16 bits of each
// are zero. Keyed for each process, the hash spreads them over the slots as it spreads any names:
// that five or more of 24 names share slots of 65,536 has a chance of about 1 in 10^14.
TEST(RegistryHiveTest, NamesChosenToShareASlotSpreadOverTheIndex)
{
    const std::u16string names[] = {u"NBEJ00000", u"NMIT10000", u"N6HH50000", u"NXRS50000", u"NPKK70000",
                                    u"NIXM70000", u"NU2Y70000", u"NOO980000", u"N60L90000", u"NTCN90000",
                                    u"NAE1D0000", u"NTTRE0000", u"NQGSI0000", u"NBR0K0000", u"N7RQO0000",
                                    u"N4D4P0000", u"NPHFP0000", u"NJSGQ0000", u"N9ZOS0000", u"NF5ET0000",
                                    u"NTZHW0000", u"NQPOW0000", u"NDYRW0000", u"N9PLX0000"};
    std::set<std::size_t> slots;
    for (const std::u16string& name : names) {
        // Only the low 16 bits are kept, the slot a 65,536-slot index would use.
        slots.insert(foldedHash(name) & 0xFFFF);
    }
    // At least 20 distinct slots among the 24 names.
    EXPECT_GE(slots.size(), 20u);
}

// However many values a key holds, a value is found by its name in any case, a name set again in
// another case replaces the value and keeps its place and its first spelling, and the values are
// written in the order they were first set.
TEST(RegistryHiveTest, ManyValuesInOneKeyKeepTheirNamesCaseAndOrder)
{
    // "Caf\u00e9<n>" first, then set again as "CAF\u00c9<n>" for every even n.
    const auto first = [](int n) { return "Caf\xc3\xa9" + std::to_string(n); };
    // The same names as UTF-8 in upper case, used to set the even values again.
    const auto again = [](int n) { return "CAF\xc3\x89" + std::to_string(n); };
    // A third spelling in UTF-16 that matches neither stored spelling exactly, used only for
    // lookups.
    const auto lookup = [](int n) { return u"cAF\u00c9" + utf16FromUtf8(std::to_string(n)); };
    // Each count builds fresh text, from a single value up to 20,000.
    for (const int count : {1, 8, 9, 100, 20000}) {
        SCOPED_TRACE(count);
        std::string text = V5 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
        for (int n = 0; n < count; ++n) {
            text += "\"" + first(n) + "\"=dword:00000001\n";
        }
        for (int n = 0; n < count; n += 2) {
            text += "\"" + again(n) + "\"=dword:00000002\n";
        }
        std::vector<RegistryHive::Problem> problems;
        const RegistryHive hive = RegistryHive::parse(Machine, text, problems);
        EXPECT_TRUE(problems.empty());
        const RegistryKey* key = hive.find(path(u"software\\MANY"));
        ASSERT_NE(key, nullptr);
        // Setting a value again never adds one, so there are count values, not count plus the even
        // ones.
        ASSERT_EQ(key->values().size(), static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) {
            const RegistryValue& stored = *key->values()[static_cast<std::size_t>(n)];
            ASSERT_EQ(stored.name, utf16FromUtf8(first(n))) << n;
            // Even n were set again to 2 and odd n keep 1: n=4 gives 02000000, n=5 gives 01000000.
            ASSERT_EQ(stored.data, bytes(n % 2 == 0 ? "02000000" : "01000000")) << n;
            // The third spelling finds the very same stored object, not a copy.
            ASSERT_EQ(key->value(lookup(n)), &stored) << n;
        }
        // One past the last number, and the bare prefix without a number, must both miss.
        EXPECT_EQ(key->value(lookup(count)), nullptr);
        EXPECT_EQ(key->value(u"Caf\u00e9"), nullptr);

        // Written once each, in the order first set, under the first spelling.
        const std::string written = hive.serialize();
        std::size_t from = 0;
        for (int n = 0; n < count; ++n) {
            // "dword:0000000" plus one digit gives the eight-digit form. Searching from just past
            // the previous match checks the order.
            const std::string line = "\n\"" + first(n) + "\"=dword:0000000" + (n % 2 == 0 ? "2" : "1") + "\n";
            const std::size_t at = written.find(line, from);
            ASSERT_NE(at, std::string::npos) << n;
            from = at + 1;
        }
        // The upper-case spelling appears nowhere, because setting again kept the first name.
        EXPECT_EQ(written.find("CAF\xc3\x89"), std::string::npos);

        // A key filled through its calls holds the same.
        RegistryHive built(Machine);
        bool created = false;
        RegistryKey& same = built.create(path(u"SOFTWARE\\Many"), created);
        for (int n = 0; n < count; ++n) {
            // Each first set adds a value and reports true.
            EXPECT_TRUE(same.setValue(utf16FromUtf8(first(n)), REG_DWORD, bytes("01000000")));
        }
        for (int n = 0; n < count; n += 2) {
            EXPECT_TRUE(same.setValue(utf16FromUtf8(again(n)), REG_DWORD, bytes("02000000")));
            // New data under a new spelling reports true. The same type and data again under yet
            // another spelling reports false and keeps the first spelling.
            EXPECT_FALSE(same.setValue(lookup(n), REG_DWORD, bytes("02000000")));
        }
        // Building by parsing and by direct calls must give byte-identical output.
        EXPECT_EQ(built.serialize(), written);
    }
}

namespace {

// A section line for a key `levels` below the root, each level named "k".
std::string deepSection(std::size_t levels, const std::string& start = std::string())
{
    // deepSection(2) gives "[HKEY_LOCAL_MACHINE\\k\\k]\n"; `start` goes right after the root name,
    // so it begins with its own backslash.
    std::string line = "[HKEY_LOCAL_MACHINE" + start;
    for (std::size_t i = 0; i < levels; ++i) {
        line += "\\k";
    }
    return line + "]\n";
}

// deepPath(3) gives "k\\k\\k", with no leading separator.
std::u16string deepPath(std::size_t levels)
{
    std::u16string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += i == 0 ? u"k" : u"\\k";
    }
    return text;
}

// Runs `work` on a thread with a small stack, where a recursion as deep as a deep key tree runs
// out of room long before the program's main thread would.
void onSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 256 KiB, far below a typical main-thread stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // A captureless lambda converts to the plain function pointer pthread_create needs; the
    // std::function travels through the void* argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // work outlives the thread because pthread_join waits before returning; the const_cast only
    // fits the void* parameter, and the thread calls it through a const pointer.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    // A failed ASSERT here returns only from onSmallStack; the test's own checks still run.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace

// The registry holds keys up to 512 levels below its root. A file with a deeper one is damaged:
// it is reported once, at the line of that key, and read as an empty hive, also when the key is
// deeper than any stack could walk (20,000 levels, a file of 40 KB). Keys as deep as the registry
// allows, counted after the two views are joined, are read.
TEST(RegistryHiveTest, AKeyDeeperThanTheRegistryHoldsMakesTheFileDamaged)
{
    const std::string other = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=\"x\"\n";
    // The view case has SOFTWARE, Wow6432Node and 511 k levels, 513 names in the text. Joining the
    // views drops Wow6432Node and leaves 512 levels, so it is read.
    const struct
    {
        const char* what;
        std::string section;
        std::size_t depth; // 0: refused
    } cases[] = {
        {"20 levels", deepSection(20), 20},
        {"512 levels", deepSection(512), 512},
        {"512 levels, 513 names with the 32-bit view's", deepSection(511, "\\SOFTWARE\\Wow6432Node"), 512},
        {"513 levels", deepSection(513), 0},
        {"20,000 levels", deepSection(20000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RegistryHive::Problem> problems;
        const RegistryHive hive =
            RegistryHive::parse(Machine, V5 + other + c.section + "\"D\"=\"deep\"\n", problems);
        if (c.depth == 0) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].line, 5);
            EXPECT_EQ(problems[0].reason, "key deeper than 512 levels");
            EXPECT_EQ(hive.find(path(u"SOFTWARE\\A")), nullptr);
            EXPECT_EQ(hive.serialize(), "Windows Registry Editor Version 5.00\n");
            continue;
        }
        EXPECT_TRUE(problems.empty());
        EXPECT_NE(hive.find(path(u"SOFTWARE\\A")), nullptr);
        const bool view = c.section.find("Wow6432Node") != std::string::npos;
        // With the view joined the key is SOFTWARE then 511 k levels, and path() of it must count
        // exactly depth names.
        const std::u16string deep = view ? u"SOFTWARE\\" + deepPath(511) : deepPath(c.depth);
        const RegistryKey* key = hive.find(path(deep));
        ASSERT_NE(key, nullptr);
        EXPECT_NE(key->value(u"D"), nullptr);
        EXPECT_EQ(path(deep).size(), c.depth);
    }
}

// A tree far deeper than a file may hold, made key by key, is written out and freed without
// recursion: on a stack of 256 KiB, where a walk by recursion runs out of room.
TEST(RegistryHiveTest, DeepTreesAreWrittenAndFreedWithoutRecursion)
{
    // Filled inside the thread and read after onSmallStack has joined it.
    std::string written;
    onSmallStack([&written] {
        {
            RegistryHive hive(Machine);
            bool created = false;
            hive.create(path(deepPath(3000)), created).setValue(u"D", REG_SZ, utf16Bytes(u"deep"));
            written = hive.serialize();
        }
        // 100,000 levels are only created and then freed at the end of the lambda, so destruction
        // alone must fit the small stack.
        RegistryHive freed(Machine);
        bool created = false;
        freed.create(path(deepPath(100000)), created);
    });
    std::size_t sections = 0;
    // Counts section headers that follow a newline: one per k level, 3000 in all.
    for (std::size_t at = written.find("\n[HKEY"); at != std::string::npos;
         at = written.find("\n[HKEY", at + 1)) {
        ++sections;
    }
    EXPECT_EQ(sections, 3000u);
    // The deepest section is followed directly by its value line.
    EXPECT_NE(written.find("\n" + deepSection(3000) + "\"D\"=\"deep\"\n"), std::string::npos);
}
