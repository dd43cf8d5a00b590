#include "platform/registry/Registry.h"

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST(RegistryTest, ReadsTextsOfTheMachineAndUserHives)
{
    TemporaryRegistry registry;
    TemporaryRegistry::write(registry.machineFile(),
                             "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0]\n"
                             "\"InstallationDirectory\"=\"C:\\\\Program Files\\\\Tarnwick \xc3\xa9\"\n"
                             "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\n"
                             "\"Number\"=dword:00000007\n"
                             "\"Embedded\"=hex(1):61,00,00,00,62,00,00,00\n"
                             "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Files]\n"
                             "\"libdravenna.dll\"=hex:\n");
    TemporaryRegistry::write(registry.userFile(),
                             "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\K]\n\"U\"=\"user\"\n");

    const std::string product = "SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0";
    std::string text = "unchanged";
    EXPECT_TRUE(Registry::readString(Registry::Root::LocalMachine, product, "InstallationDirectory", text));
    EXPECT_EQ(text, "C:\\Program Files\\Tarnwick \xc3\xa9");
    EXPECT_TRUE(Registry::readString(Registry::Root::LocalMachine, "software\\brondel\\tarnwick\\2.0",
                                     "expand", text));
    EXPECT_EQ(text, "%X%");
    EXPECT_TRUE(Registry::readString(Registry::Root::LocalMachine, product, "Embedded", text));
    EXPECT_EQ(text, "a");
    EXPECT_FALSE(Registry::readString(Registry::Root::LocalMachine, product, "Number", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(Registry::readString(Registry::Root::LocalMachine, product, "Missing", text));
    EXPECT_FALSE(Registry::readString(Registry::Root::LocalMachine, "SOFTWARE\\Missing", "X", text));
    EXPECT_TRUE(Registry::readString(Registry::Root::CurrentUser, "Software\\K", "U", text));
    EXPECT_EQ(text, "user");

    EXPECT_TRUE(Registry::valueExists(Registry::Root::LocalMachine, "SOFTWARE\\Brondel\\Tarnwick\\2.0\\Files",
                                      "libdravenna.dll"));
    EXPECT_TRUE(Registry::valueExists(Registry::Root::LocalMachine, product, "Number"));
    EXPECT_FALSE(Registry::valueExists(Registry::Root::LocalMachine, product, "Missing"));
    EXPECT_FALSE(Registry::valueExists(Registry::Root::CurrentUser, product, "Number"));
}

// The start reads the installation folder with three calls (the key's open and two queries of the
// value), and a failed start the hive's condition: each call gets the one parse of the hive's bytes,
// also at the size bound with 15,573 keys 511 levels deep or with 268,066 shallow keys, and the
// bytes are not parsed again while they stay the same. A change of the file is seen by the next
// call, and the parse before it goes once no reader holds it.
TEST(RegistryTest, TheSameHiveIsParsedOnceForEveryReader)
{
    using winreg_compat::HiveFile;
    using winreg_compat::RegistryHive;
    const std::string product = "SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0";
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        TemporaryRegistry registry;
        const std::string hive = hiveOfSize(std::size_t(16) << 20, deep);
        ASSERT_GT(hive.size(), (std::size_t(16) << 20) - 2000);
        TemporaryRegistry::write(registry.machineFile(), hive);
        const HiveFile file(registry.machineFile(), "HKEY_LOCAL_MACHINE", false);

        std::shared_ptr<const RegistryHive> parsed;
        ASSERT_EQ(file.load(parsed), winreg_compat::ERROR_SUCCESS);
        std::string text;
        EXPECT_TRUE(Registry::readString(Registry::Root::LocalMachine, product, "InstallationDirectory", text));
        EXPECT_EQ(text, "/opt/keystead");
        EXPECT_EQ(Registry::hiveCondition(Registry::Root::LocalMachine).kind, HiveFile::Condition::Kind::Usable);
        std::shared_ptr<const RegistryHive> again;
        ASSERT_EQ(file.load(again), winreg_compat::ERROR_SUCCESS);
        EXPECT_EQ(again, parsed);

        const std::weak_ptr<const RegistryHive> before = parsed;
        parsed.reset();
        again.reset();
        TemporaryRegistry::write(registry.machineFile(),
                                 "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + product +
                                     "]\n\"InstallationDirectory\"=\"/opt/other\"\n");
        EXPECT_TRUE(Registry::readString(Registry::Root::LocalMachine, product, "InstallationDirectory", text));
        EXPECT_EQ(text, "/opt/other");
        EXPECT_TRUE(before.expired());
    }
}

namespace {

std::weak_ptr<const winreg_compat::RegistryHive> parseAtTheEnd;

void endWithWhetherTheParseWasFreed()
{
    std::_Exit(parseAtTheEnd.expired() ? 3 : 0);
}

} // namespace

// A hive of the largest size may hold millions of keys: at the end of the process its parse is left
// to the system, which takes the memory back at once, rather than freed key by key while a user
// who asked the program to end waits.
TEST(RegistryDeathTest, TheEndOfTheProcessLeavesTheParseToTheSystem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the first read, so that it runs after whatever the read made is gone.
            std::atexit(endWithWhetherTheParseWasFreed);
            {
                TemporaryRegistry registry;
                TemporaryRegistry::write(registry.machineFile(), hiveOfSize(4096, true));
                std::string text;
                Registry::readString(Registry::Root::LocalMachine, "SOFTWARE\\Brondel\\Tarnwick\\2.0",
                                     "InstallationDirectory", text);
                const winreg_compat::HiveFile file(registry.machineFile(), "HKEY_LOCAL_MACHINE", false);
                std::shared_ptr<const winreg_compat::RegistryHive> parsed;
                file.load(parsed);
                parseAtTheEnd = parsed;
            }
            std::exit(parseAtTheEnd.expired() ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
