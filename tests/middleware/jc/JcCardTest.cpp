/*
 * Drives a simulated JC card library through JcFixture, whose wrappers (getCardInfo, getCardKey,
 * getAppletInfo, isAJavaCard, terminate, recycleCounter, callLog) call the library's entries,
 * while control<...>("name") looks up its control functions by name. Configuration is written as
 * INI text with writeFile and loaded with simjc_load_config, or set piece by piece with the
 * simjc_set_* functions; readers that are not configured get a default card per name. Configured
 * cards, result overrides, recycle counters and the call log persist between calls within a test,
 * so the order of calls matters: an override left in place changes every later call of that entry.
 */
#include "tests/middleware/jc/JcFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

using JcCards = JcFixture;

// Must equal the name line of configuredReader for the configured values to apply; any other name
// gets a default card instead.
const std::string reader = "Brondel Reader 0";

// One buffer entry, reduced to (buf, len) so that every entry can be checked by the same table.
struct BufferCase
{
    const char* name;
    // Each lambda pins the reader, so every entry is reduced to the same (buffer, length) form and
    // checked by one loop.
    std::function<JC_RV(JcFixture*, unsigned char*, JC_ULONG*)> call;
    std::vector<unsigned char> expected;
};

std::vector<BufferCase> bufferCases()
{
    return {
        {"card info",
         [](JcFixture* f, unsigned char* b, JC_ULONG* l) { return f->getCardInfo(reader, b, l); },
         {'J', 'C', ' ', 'i', 'n', 'f', 'o'}},
        {"card key",
         [](JcFixture* f, unsigned char* b, JC_ULONG* l) { return f->getCardKey(reader, b, l); },
         {0x47, 0x90, 0x50, 0x40, 0x47, 0x91, 0x81, 0x02, 0x31, 0x00, 0x83, 0x58, 0x00, 0x11, 0x68, 0x91}},
        {"applet version",
         [](JcFixture* f, unsigned char* b, JC_ULONG* l) {
             return f->getAppletInfo(reader, JC_APPLET_VERSION, b, l);
         },
         {2, 1, 0, 7}},
        {"recycle counter",
         [](JcFixture* f, unsigned char* b, JC_ULONG* l) {
             return f->getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, b, l);
         },
         {3, 10}},
    };
}

// Values here are the source of every expected vector in bufferCases; changing one means changing
// the other.
const char* configuredReader = "[reader.0]\n"
                               "name = Brondel Reader 0\n"
                               "cardInfo = 4A 43 20 69 6E 66 6F\n"
                               "cardKey = 47:90:50:40:47:91:81:02:31:00:83:58:00:11:68:91\n"
                               "appletVersion = 2.1.0.7\n"
                               "recycleUsed = 3\n"
                               "recycleMax = 10\n"
                               "secureMessaging = 03 04 00 00 00 06\n";

TEST_F(JcCards, BufferEntriesFollowTheLengthConvention)
{
    // The loader returns 0 when every line was accepted; a nonzero result is the number of the
    // first bad line.
    ASSERT_EQ(control<decltype(&simjc_load_config)>("simjc_load_config")(
                  writeFile("r.ini", configuredReader).c_str()),
              0);

    for (const BufferCase& c : bufferCases()) {
        SCOPED_TRACE(c.name);
        const JC_ULONG size = static_cast<JC_ULONG>(c.expected.size());

        // 12345 is a sentinel: the test only passes if the entry overwrites it with the real size.
        JC_ULONG len = 12345;
        EXPECT_EQ(c.call(this, nullptr, &len), JC_OK) << "a null buffer asks for the length";
        EXPECT_EQ(len, size);

        // 32 bytes exceeds every expected entry (the largest is 16), so buffer[size] below stays
        // in bounds.
        std::array<unsigned char, 32> buffer;
        buffer.fill(0xAA);
        // One byte short, e.g. the card key's 16 bytes give 15; the entry must refuse and set len
        // back to 16.
        len = size - 1;
        EXPECT_EQ(c.call(this, buffer.data(), &len), JC_E_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, size) << "a short buffer learns the length it needs";
        EXPECT_EQ(buffer[0], 0xAA) << "and nothing is written into it";

        len = 0;
        // A non-null buffer with length 0 must not be taken as a request for the length.
        EXPECT_EQ(c.call(this, buffer.data(), &len), JC_E_BUFFER_TOO_SMALL) << "a length of 0 is a size of 0";

        len = static_cast<JC_ULONG>(buffer.size());
        EXPECT_EQ(c.call(this, buffer.data(), &len), JC_OK);
        ASSERT_EQ(len, size) << "the length comes back as the bytes written";
        EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + size), c.expected);
        EXPECT_EQ(buffer[size], 0xAA) << "nothing beyond the data";

        // A missing length pointer is refused whether or not a buffer is given.
        EXPECT_EQ(c.call(this, buffer.data(), nullptr), JC_E_INVALID_ARGUMENT);
        EXPECT_EQ(c.call(this, nullptr, nullptr), JC_E_INVALID_ARGUMENT);
    }
}

TEST_F(JcCards, SecureMessagingIsDeliveredByAddress)
{
    ASSERT_EQ(control<decltype(&simjc_load_config)>("simjc_load_config")(
                  writeFile("r.ini", configuredReader).c_str()),
              0);
    const std::vector<unsigned char> enabled = {0x03, 0x04, 0x00, 0x00, 0x00, 0x06};

    JC_ULONG len = 0;
    EXPECT_EQ(getAppletInfo(reader, JC_APPLET_SECURE_MESSAGING, nullptr, &len), JC_OK);
    EXPECT_EQ(len, enabled.size());

    // The caller's form: the buffer is the address of a pointer variable, the length its size.
    const unsigned char* data = nullptr;
    // The length is the size of a pointer; on success the entry stores an address in data and
    // rewrites len as the data's byte count (6 here), not the pointer size.
    len = sizeof data;
    ASSERT_EQ(
        getAppletInfo(reader, JC_APPLET_SECURE_MESSAGING, reinterpret_cast<unsigned char*>(&data), &len),
        JC_OK);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(len, enabled.size());
    EXPECT_EQ(std::vector<unsigned char>(data, data + len), enabled);

    const unsigned char* unaligned[2] = {nullptr, nullptr};
    // 4 is less than the pointer size on the platforms this targets, so the call is refused, len
    // reports the pointer size and no address is written.
    len = 4;
    EXPECT_EQ(
        getAppletInfo(reader, JC_APPLET_SECURE_MESSAGING, reinterpret_cast<unsigned char*>(unaligned), &len),
        JC_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, sizeof(unsigned char*));
    EXPECT_EQ(unaligned[0], nullptr);

    // An address handed out stays valid and unchanged when the card's state changes or the
    // library is reset: the caller may read it at any later time.
    const unsigned char other[] = {0x03, 0x02, 0x07, 0x80};
    // Changing the card and resetting must not free or overwrite the bytes behind data, which is
    // checked right after the reset.
    ASSERT_EQ(control<decltype(&simjc_set_secure_messaging)>("simjc_set_secure_messaging")(
                  reader.c_str(), other, sizeof other),
              0);
    control<decltype(&simjc_reset)>("simjc_reset")();
    EXPECT_EQ(std::vector<unsigned char>(data, data + enabled.size()), enabled);

    // After the reset the reader has the default card, whose secure messaging is off.
    len = sizeof data;
    const unsigned char* fresh = nullptr;
    ASSERT_EQ(
        getAppletInfo(reader, JC_APPLET_SECURE_MESSAGING, reinterpret_cast<unsigned char*>(&fresh), &len),
        JC_OK);
    // The default card's value differs from the configured one only in its last byte, which is 0.
    EXPECT_EQ(std::vector<unsigned char>(fresh, fresh + len),
              (std::vector<unsigned char>{0x03, 0x04, 0x00, 0x00, 0x00, 0x00}));

    len = 8;
    // Kind 3 is none of the known kinds, so it is refused even for a length query with a null
    // buffer.
    EXPECT_EQ(getAppletInfo(reader, 3, nullptr, &len), JC_E_NOT_SUPPORTED) << "unknown kind";
}

TEST_F(JcCards, SecureMessagingMustBeABitString)
{
    auto set = control<decltype(&simjc_set_secure_messaging)>("simjc_set_secure_messaging");
    // Each refused encoding makes the setter return -1.
    const std::vector<std::vector<unsigned char>> refused = {
        {},                             // empty
        {0x04, 0x02, 0x00, 0x00},       // an OCTET STRING
        {0x03, 0x05, 0x00, 0x00},       // length beyond the data
        {0x03, 0x02, 0x08, 0x00},       // more than 7 padding bits
        {0x03, 0x01, 0x03},             // padding without any value byte
        {0x03, 0x83, 0x00, 0x00, 0x01}, // a length form the program does not read
    };
    for (const auto& der : refused) {
        EXPECT_EQ(set(reader.c_str(), der.data(), der.size()), -1) << der.size();
    }
    // A long-form length with one length byte (0x81) is accepted, unlike the three-byte form 0x83
    // above.
    const unsigned char longForm[] = {0x03, 0x81, 0x02, 0x00, 0x06};
    EXPECT_EQ(set(reader.c_str(), longForm, sizeof longForm), 0);
}

TEST_F(JcCards, ACardThatIsNotAJavaCardAnswersEveryEntrySo)
{
    // The flags follow the order seen later: 0 means not a Java card, and although 1 is given for
    // initialised, isAJavaCard still reports 0.
    ASSERT_EQ(control<decltype(&simjc_set_card)>("simjc_set_card")(reader.c_str(), 0, 1), 0);

    int isJavaCard = -1, initialised = -1;
    EXPECT_EQ(isAJavaCard(reader, &isJavaCard, &initialised), JC_E_NOT_A_JAVA_CARD);
    EXPECT_EQ(isJavaCard, 0);
    EXPECT_EQ(initialised, 0);

    unsigned char buffer[16];
    JC_ULONG len = sizeof buffer;
    EXPECT_EQ(getCardInfo(reader, buffer, &len), JC_E_NOT_A_JAVA_CARD);
    EXPECT_EQ(getCardKey(reader, buffer, &len), JC_E_NOT_A_JAVA_CARD);
    EXPECT_EQ(getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, nullptr, &len), JC_E_NOT_A_JAVA_CARD);
    EXPECT_EQ(terminate(reader), JC_E_NOT_A_JAVA_CARD);

    // Other readers are unaffected.
    EXPECT_EQ(isAJavaCard("Brondel Reader 1", &isJavaCard, &initialised), JC_OK);
    EXPECT_EQ(isJavaCard, 1);
}

TEST_F(JcCards, UnconfiguredReadersGetDistinctDefaultCards)
{
    unsigned char keyA[16], keyB[16];
    JC_ULONG lenA = sizeof keyA, lenB = sizeof keyB;
    // The default key is derived per reader name: different names give different keys, the same
    // name gives the same key again.
    ASSERT_EQ(getCardKey("Reader A", keyA, &lenA), JC_OK);
    ASSERT_EQ(getCardKey("Reader B", keyB, &lenB), JC_OK);
    EXPECT_EQ(lenA, 16u) << "fits the 16-byte buffer the program reads the key into";
    EXPECT_NE(std::memcmp(keyA, keyB, sizeof keyA), 0) << "each card has its own key";

    JC_ULONG again = sizeof keyB;
    ASSERT_EQ(getCardKey("Reader A", keyB, &again), JC_OK);
    EXPECT_EQ(std::memcmp(keyA, keyB, sizeof keyA), 0) << "and keeps it";

    // A default card starts with 0 of 10 recycles used.
    EXPECT_EQ(recycleCounter("Reader A"), std::make_pair(0, 10));
}

TEST_F(JcCards, ReaderNamesAreTrimmedLatin1)
{
    // The configuration file is UTF-8; the program passes Latin-1 bytes.
    const std::string config =
        "[reader.x]\nname =  Lecteur \xC3\xA9tage 2  \nrecycleUsed = 4\nrecycleMax = 9\n";
    ASSERT_EQ(control<decltype(&simjc_load_config)>("simjc_load_config")(writeFile("l.ini", config).c_str()),
              0);
    EXPECT_EQ(recycleCounter("Lecteur \xE9tage 2"), std::make_pair(4, 9));
    EXPECT_EQ(recycleCounter("Lecteur \xE9tage 2   "), std::make_pair(4, 9));

    int isJavaCard, initialised;
    // Empty or all-space names are refused.
    EXPECT_EQ(isAJavaCard("", &isJavaCard, &initialised), JC_E_INVALID_ARGUMENT);
    EXPECT_EQ(isAJavaCard("   ", &isJavaCard, &initialised), JC_E_INVALID_ARGUMENT);
    // Calls terminate through the library's function table by index, with no reader name.
    EXPECT_EQ(entry<JC_TerminateCurrentApp_t>(JC_INDEX_TERMINATE_CURRENT_APP)(nullptr),
              JC_E_INVALID_ARGUMENT);
}

TEST_F(JcCards, ControlFunctionsSetEachPartOfTheCard)
{
    const char* name = reader.c_str();
    const unsigned char info[] = {'x', 'y'};
    const unsigned char key[] = {1, 2, 3};
    const unsigned char version[4] = {9, 8, 7, 6};
    EXPECT_EQ(control<decltype(&simjc_set_card_info)>("simjc_set_card_info")(name, info, sizeof info), 0);
    EXPECT_EQ(control<decltype(&simjc_set_card_key)>("simjc_set_card_key")(name, key, sizeof key), 0);
    EXPECT_EQ(control<decltype(&simjc_set_applet_version)>("simjc_set_applet_version")(name, version), 0);
    EXPECT_EQ(control<decltype(&simjc_set_recycle)>("simjc_set_recycle")(name, 7, 7), 0);
    // Set last so the card is a Java card that is not yet initialised, as checked below.
    EXPECT_EQ(control<decltype(&simjc_set_card)>("simjc_set_card")(name, 1, 0), 0);

    unsigned char buffer[8];
    JC_ULONG len = sizeof buffer;
    ASSERT_EQ(getCardInfo(reader, buffer, &len), JC_OK);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + len), std::vector<unsigned char>(info, info + 2));
    len = sizeof buffer;
    ASSERT_EQ(getCardKey(reader, buffer, &len), JC_OK);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + len), std::vector<unsigned char>(key, key + 3));
    len = sizeof buffer;
    ASSERT_EQ(getAppletInfo(reader, JC_APPLET_VERSION, buffer, &len), JC_OK);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + len),
              std::vector<unsigned char>(version, version + 4));
    EXPECT_EQ(recycleCounter(reader), std::make_pair(7, 7));
    int isJavaCard, initialised;
    EXPECT_EQ(isAJavaCard(reader, &isJavaCard, &initialised), JC_OK);
    EXPECT_EQ(initialised, 0);

    // Values that cannot travel are refused.
    const std::vector<unsigned char> tooLong(257, 0x41);
    // 257 bytes exceed what an entry can carry, so the setter returns -1.
    EXPECT_EQ(
        control<decltype(&simjc_set_card_info)>("simjc_set_card_info")(name, tooLong.data(), tooLong.size()),
        -1);
    // Out-of-range counters and a null reader name are likewise refused with -1.
    EXPECT_EQ(control<decltype(&simjc_set_recycle)>("simjc_set_recycle")(name, 256, 300), -1);
    EXPECT_EQ(control<decltype(&simjc_set_card)>("simjc_set_card")(nullptr, 1, 1), -1);
}

TEST_F(JcCards, ResultOverridesReturnWithoutTouchingOutputs)
{
    auto setResult = control<decltype(&simjc_set_result)>("simjc_set_result");
    // An arbitrary code; the test only checks that it is passed through unchanged.
    const JC_RV injected = 0x8000202F;
    for (const char* function : {"JC_IsAJavaCard", "JC_GetCardInfo", "JC_GetCardKey",
                                 "JC_TerminateCurrentApp", "JC_GetAppletInfo"}) {
        SCOPED_TRACE(function);
        ASSERT_EQ(setResult(function, injected), 0);

        int isJavaCard = -7, initialised = -7;
        // Only buffer[0] holds 0xAA; the rest is zero, and only the first byte is checked.
        unsigned char buffer[8] = {0xAA};
        JC_ULONG len = 99;
        const std::string name = function;
        JC_RV rv;
        if (name == "JC_IsAJavaCard") {
            rv = isAJavaCard(reader, &isJavaCard, &initialised);
        } else if (name == "JC_GetCardInfo") {
            rv = getCardInfo(reader, buffer, &len);
        } else if (name == "JC_GetCardKey") {
            rv = getCardKey(reader, buffer, &len);
        } else if (name == "JC_TerminateCurrentApp") {
            rv = terminate(reader);
        } else {
            rv = getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, buffer, &len);
        }
        EXPECT_EQ(rv, injected);
        EXPECT_EQ(isJavaCard, -7);
        EXPECT_EQ(len, 99u);
        EXPECT_EQ(buffer[0], 0xAA);
        // Even an overridden call is logged with its function name and quoted reader.
        EXPECT_NE(callLog().find(name + " reader=\"" + reader + "\""), std::string::npos);

        // Must be lifted before the next iteration, or the later recycleCounter check would still
        // get the injected result from JC_GetAppletInfo.
        ASSERT_EQ(setResult(function, 0), 0) << "0 lifts the override";
    }
    // The overridden terminate returned early, so the counter stays at the default 0 of 10.
    EXPECT_EQ(recycleCounter(reader), std::make_pair(0, 10)) << "the overridden recycle changed nothing";

    ASSERT_EQ(setResult("JC_GetCardKey", injected), 0);
    ASSERT_EQ(setResult("JC_GetCardInfo", injected), 0);
    // A null name lifts every override at once.
    ASSERT_EQ(setResult(nullptr, 0), 0) << "no name lifts them all";
    JC_ULONG len = 0;
    EXPECT_EQ(getCardKey(reader, nullptr, &len), JC_OK);
    EXPECT_EQ(getCardInfo(reader, nullptr, &len), JC_OK);

    // An unknown function name is refused with -1 and sets nothing.
    EXPECT_EQ(setResult("JC_NoSuchFunction", injected), -1);
}

TEST_F(JcCards, ConfigurationFileSetsReadersAndResults)
{
    // Lines starting with ';' are comments; the [results] section installs the same override as
    // simjc_set_result.
    const std::string config = std::string("; test card set\n") + configuredReader +
                               "\n[reader.1]\nname = Other Reader\njavaCard = false\n"
                               "\n[results]\nJC_GetCardKey = 0x80002010\n";
    ASSERT_EQ(control<decltype(&simjc_load_config)>("simjc_load_config")(writeFile("c.ini", config).c_str()),
              0);

    EXPECT_EQ(recycleCounter(reader), std::make_pair(3, 10));
    int isJavaCard, initialised;
    EXPECT_EQ(isAJavaCard("Other Reader", &isJavaCard, &initialised), JC_E_NOT_A_JAVA_CARD);
    JC_ULONG len = 0;
    // The configured override applies even to a length query.
    EXPECT_EQ(getCardKey(reader, nullptr, &len), 0x80002010u);
}

TEST_F(JcCards, ConfigurationErrorsNameTheFirstBadLine)
{
    auto load = control<decltype(&simjc_load_config)>("simjc_load_config");
    // A missing file and a null path both fail with -1, not a line number.
    EXPECT_EQ(load((tempDir_ + "/missing.ini").c_str()), -1);
    EXPECT_EQ(load(nullptr), -1);

    struct Case
    {
        const char* text;
        int badLine;
    };
    // Line numbers count from 1; a key before any section, an unknown section, a line without '='
    // and an unknown key are each reported at their own line.
    const Case cases[] = {
        {"[reader.0]\nname = R\nrecycleMax = 256\n", 3},
        {"[reader.0]\nname = R\ncardKey = 0G\n", 3},
        {"[reader.0]\nname = R\nsecureMessaging = 04 01 00\n", 3},
        {"[reader.0]\nname = R\nappletVersion = 1.2.3\n", 3},
        {"[reader.0]\nname = R\ncolour = blue\n", 3},
        {"[reader.0]\njavaCard = no\n", 1},
        {"[library]\nversion = -1\n", 2},
        {"[results]\nJC_Nothing = 1\n", 2},
        {"[elsewhere]\n", 1},
        {"[library]\nversion 8\n", 2},
        {"; no section yet\nversion = 8\n", 2},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name so no case reads another's text.
        EXPECT_EQ(load(writeFile("bad" + std::to_string(index++) + ".ini", c.text).c_str()), c.badLine)
            << c.text;
    }

    // The good lines around a bad one still apply.
    EXPECT_EQ(load(writeFile("mixed.ini", "[reader.0]\nname = R\nrecycleUsed = x\nrecycleMax = 4\n").c_str()),
              3);
    // The bad recycleUsed line was skipped, leaving used at 0, while recycleMax = 4 on the next
    // line still applied.
    EXPECT_EQ(recycleCounter("R"), std::make_pair(0, 4));
}

TEST_F(JcCards, RecyclingCountsUpToTheMaximum)
{
    // Starting from 8 of 10: one terminate makes 9, a second makes 10, and a third is refused with
    // the counter left at 10.
    ASSERT_EQ(control<decltype(&simjc_set_recycle)>("simjc_set_recycle")(reader.c_str(), 8, 10), 0);
    EXPECT_EQ(terminate(reader), JC_OK);
    EXPECT_EQ(recycleCounter(reader), std::make_pair(9, 10));

    int isJavaCard, initialised;
    EXPECT_EQ(isAJavaCard(reader, &isJavaCard, &initialised), JC_OK);
    EXPECT_EQ(initialised, 0) << "a recycled card waits for initialisation";

    EXPECT_EQ(terminate(reader), JC_OK);
    EXPECT_EQ(terminate(reader), JC_E_RECYCLE_LIMIT) << "used up";
    EXPECT_EQ(recycleCounter(reader), std::make_pair(10, 10));

    // No PKCS#11 stand-in in this process: recycling works, and the log says nothing was blanked.
    EXPECT_NE(callLog().find("blank=no-hook -> 0x00000000"), std::string::npos) << callLog();
}

TEST_F(JcCards, CallLogIsBoundedAndClearable)
{
    int isJavaCard, initialised;
    // 5000 calls are more than the log keeps; it holds 4096 lines.
    for (int i = 0; i < 5000; ++i) {
        isAJavaCard(reader, &isJavaCard, &initialised);
    }
    const std::string log = callLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4096);

    auto read = control<decltype(&simjc_call_log)>("simjc_call_log");
    char small[4] = {'x', 'x', 'x', 'x'};
    // The returned size counts the terminating null, and a short buffer is left untouched.
    EXPECT_EQ(read(small, sizeof small), log.size() + 1) << "a short buffer gets the size it needs";
    EXPECT_EQ(small[0], 'x');

    control<decltype(&simjc_clear_log)>("simjc_clear_log")();
    EXPECT_EQ(callLog(), "");
}

} // namespace
