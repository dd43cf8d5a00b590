/*
 * Tests of the JC library's function table as the program reads it. Entries must sit at fixed byte
 * offsets, and every unused index must hold a function that answers JC_E_NOT_SUPPORTED. The table
 * pointer must stay the same, and only the entry point and the simjc_ control functions may be
 * exported. The 32-bit version word at offset 0 must follow control calls, configuration files and
 * the SIMJC_CONFIG file read at reset. Offsets are read from raw bytes, not through the
 * structure's fields. A last test checks two library variants: one has no entry point and one
 * returns a null table.
 */
#include "tests/middleware/jc/JcFixture.h"

#include <cstring>
#include <set>

namespace {

using JcTable = JcFixture;

// The program reads the table as raw memory at fixed offsets; read it the same way here instead of
// through the structure, so a change of the declaration cannot hide a change of the layout.
std::uint32_t versionAtOffset0(const JavaCardFunctionTable* table)
{
    std::uint32_t version;
    // memcpy copies the bytes without assuming that the table's address can be read directly as a
    // uint32_t.
    std::memcpy(&version, reinterpret_cast<const unsigned char*>(table), sizeof version);
    return version;
}

void* pointerAt(const JavaCardFunctionTable* table, std::size_t offset)
{
    void* pointer;
    std::memcpy(&pointer, reinterpret_cast<const unsigned char*>(table) + offset, sizeof pointer);
    return pointer;
}

TEST_F(JcTable, EntriesSitAtTheFixedOffsets)
{
    // The first and the last offset are the IsAJavaCard and GetAppletInfo entries called below.
    const std::size_t offsets[] = {8, 16, 72, 128, 168};
    std::set<void*> distinct;
    for (std::size_t offset : offsets) {
        void* entry = pointerAt(table_, offset);
        ASSERT_NE(entry, nullptr) << "offset " << offset;
        distinct.insert(entry);
    }
    // Five different pointers show that no two offsets read the same slot.
    EXPECT_EQ(distinct.size(), 5u) << "each of the five entries is its own function";

    // The offsets really lead to the named entries: each answers in its own way.
    auto isAJavaCard = reinterpret_cast<JC_IsAJavaCard_t>(pointerAt(table_, 8));
    char reader[] = "Reader A";
    int isJavaCard = -1, initialised = -1;
    EXPECT_EQ(isAJavaCard(reader, &isJavaCard, &initialised), JC_OK);
    EXPECT_EQ(isJavaCard, 1);
    EXPECT_EQ(initialised, 1);

    auto getAppletInfo = reinterpret_cast<JC_GetAppletInfo_t>(pointerAt(table_, 168));
    JC_ULONG len = 0;
    // With a null buffer the call still succeeds and reports the needed length, 4 bytes for the
    // applet version.
    EXPECT_EQ(getAppletInfo(reader, JC_APPLET_VERSION, nullptr, &len), JC_OK);
    EXPECT_EQ(len, 4u);

    // The log lines prove that each pointer reached the named entry and that the reader name
    // arrived intact.
    const std::string log = callLog();
    EXPECT_NE(log.find("JC_IsAJavaCard reader=\"Reader A\""), std::string::npos) << log;
    EXPECT_NE(log.find("JC_GetAppletInfo reader=\"Reader A\" kind=0"), std::string::npos) << log;
}

TEST_F(JcTable, UnusedEntriesFailInsteadOfCrashing)
{
    for (unsigned i = 0; i < JC_FUNCTION_COUNT; ++i) {
        // The five used entries are skipped; every other index must hold a non-null function.
        if (i == JC_INDEX_IS_A_JAVA_CARD || i == JC_INDEX_GET_CARD_INFO || i == JC_INDEX_GET_CARD_KEY ||
            i == JC_INDEX_TERMINATE_CURRENT_APP || i == JC_INDEX_GET_APPLET_INFO) {
            continue;
        }
        ASSERT_NE(table_->fn[i], nullptr) << i;
        // Called with no arguments, because an unused entry must answer whatever the caller
        // passes.
        EXPECT_EQ(reinterpret_cast<JC_RV (*)(void)>(table_->fn[i])(), JC_E_NOT_SUPPORTED) << i;
    }
}

TEST_F(JcTable, TableStaysTheSameForTheWholeRun)
{
    auto getFunctionList = reinterpret_cast<JC_GetFunctionList_t>(dlsym(handle_, "JC_GetFunctionList"));
    // The same pointer comes back before and after a reset, so the program may keep the pointer it
    // got at load.
    EXPECT_EQ(getFunctionList(), table_);
    control<decltype(&simjc_reset)>("simjc_reset")();
    EXPECT_EQ(getFunctionList(), table_);
}

TEST_F(JcTable, OnlyTheEntryPointAndControlFunctionsAreExported)
{
    // Internal helpers must not be visible: the PKCS#11 stand-in lives in the same process.
    for (const char* hidden : {"JC_IsAJavaCard", "JC_TerminateCurrentApp", "_ZN9JcLibrary8instanceEv"}) {
        EXPECT_EQ(dlsym(handle_, hidden), nullptr) << hidden;
    }
    for (const char* exported :
         {"JC_GetFunctionList", "simjc_reset", "simjc_load_config", "simjc_set_version", "simjc_set_card",
          "simjc_set_card_info", "simjc_set_card_key", "simjc_set_applet_version", "simjc_set_recycle",
          "simjc_set_secure_messaging", "simjc_set_result", "simjc_set_p11_module", "simjc_call_log",
          "simjc_clear_log"}) {
        EXPECT_NE(dlsym(handle_, exported), nullptr) << exported;
    }
}

// The version field is what the program's gates read: recycling needs more than 5, applet
// information and the information dialog 8 or more.
TEST_F(JcTable, VersionFieldFollowsControlAndConfiguration)
{
    // Without configuration the version reads 8.
    EXPECT_EQ(versionAtOffset0(table_), 8u) << "default";

    auto setVersion = control<decltype(&simjc_set_version)>("simjc_set_version");
    // Each value is written through simjc_set_version and must appear at offset 0 at once, with no
    // new table.
    for (std::uint32_t version : {5u, 6u, 7u, 8u, 9u}) {
        setVersion(version);
        EXPECT_EQ(versionAtOffset0(table_), version);
    }

    auto load = control<decltype(&simjc_load_config)>("simjc_load_config");
    EXPECT_EQ(load(writeFile("v5.ini", "[library]\nversion = 5\n").c_str()), 0);
    EXPECT_EQ(versionAtOffset0(table_), 5u);
    // The parser also takes a hexadecimal value and no spaces around the equals sign.
    EXPECT_EQ(load(writeFile("v7.ini", "[library]\nversion=0x7\n").c_str()), 0);
    EXPECT_EQ(versionAtOffset0(table_), 7u);

    control<decltype(&simjc_reset)>("simjc_reset")();
    EXPECT_EQ(versionAtOffset0(table_), 8u) << "reset goes back to the default";
}

TEST_F(JcTable, VersionFromTheEnvironmentFileAtReset)
{
    const std::string path =
        writeFile("env.ini", "[library]\nversion = 6\n[reader.0]\nname = Env Reader\njavaCard = no\n");
    // The variable is set only for this one reset and cleared right after, so the reset in
    // TearDown goes back to the defaults.
    ASSERT_EQ(setenv("SIMJC_CONFIG", path.c_str(), 1), 0);
    control<decltype(&simjc_reset)>("simjc_reset")();
    unsetenv("SIMJC_CONFIG");

    EXPECT_EQ(versionAtOffset0(table_), 6u);
    int isJavaCard = -1, initialised = -1;
    // The [reader.0] section with javaCard = no makes this reader answer JC_E_NOT_A_JAVA_CARD with
    // isJavaCard 0.
    EXPECT_EQ(isAJavaCard("Env Reader", &isJavaCard, &initialised), JC_E_NOT_A_JAVA_CARD);
    EXPECT_EQ(isJavaCard, 0);
}

// Libraries that the program must refuse to use.
TEST(JcBrokenVariants, NoEntryPointAndNullTable)
{
    void* noEntry = dlopen(JC_NOENTRY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(noEntry, nullptr) << dlerror();
    // A library without JC_GetFunctionList still loads; only the symbol lookup fails.
    EXPECT_EQ(dlsym(noEntry, "JC_GetFunctionList"), nullptr);
    dlclose(noEntry);

    void* nullTable = dlopen(JC_NULLTABLE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullTable, nullptr) << dlerror();
    auto getFunctionList = reinterpret_cast<JC_GetFunctionList_t>(dlsym(nullTable, "JC_GetFunctionList"));
    ASSERT_NE(getFunctionList, nullptr);
    // This variant exports the entry point, but the entry returns a null table.
    EXPECT_EQ(getFunctionList(), nullptr);
    dlclose(nullTable);
}

} // namespace
