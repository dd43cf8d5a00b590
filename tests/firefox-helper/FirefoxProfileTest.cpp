/*
 * Tests how the helper picks Firefox's profile folder and how it finds the default profile
 * directory through profiles.ini. SetUp points HOME at a fresh temporary folder and unsets
 * XDG_CONFIG_HOME before every test. The tests then build folders and profiles.ini files under
 * that folder and call GetFirefoxFolder or GetFFConfigDir. The table-driven tests reuse one folder
 * across their cases, so each case clears or rewrites whatever it depends on. Expected paths use
 * "~" as a placeholder, which is expanded before they are compared.
 */
#include "firefox-helper/FirefoxProfile.h"
#include "tests/firefox-helper/HelperTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ffhelper;
using namespace ffhelpertest;

namespace {

// HOME points at a fresh folder for each case; each test runs in a process of its own.
class FirefoxProfileTest : public ::testing::Test
{
protected:
    // Each case starts with XDG_CONFIG_HOME unset, so the configuration folder defaults to
    // HOME/.config unless a case sets the variable itself.
    void SetUp() override
    {
        ::setenv("HOME", m_home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // The trailing slash lets a file or profile name be appended directly: "~one" in the table
        // becomes m_firefox + "one".
        m_firefox = m_home.path() + "/.mozilla/firefox/";
    }

    // This also creates ~/.mozilla/firefox. By the first test's rules, that folder then outranks
    // the configuration folder for every later lookup in the same test.
    void writeProfilesIni(const std::string& content)
    {
        makeFolders(m_firefox);
        writeFile(m_firefox + "profiles.ini", content);
    }

    TemporaryFolder m_home;
    std::string m_firefox;
};

} // namespace

// The folder Firefox itself keeps its profiles in: the older one wherever something lies at its
// name, else the user's configuration folder, where $XDG_CONFIG_HOME counts only as an absolute path.
TEST_F(FirefoxProfileTest, FirefoxFolderIsWhereFirefoxKeepsItsProfiles)
{
    struct Case
    {
        const char* name;
        const char* made;      // "" for nothing, else a folder or ("file:") a file made in the home folder
        const char* xdgConfig; // nullptr for unset; "~" stands for the home folder
        const char* folder;    // "~" stands for the home folder
    };
    const Case cases[] = {
        {"nothing yet", "", nullptr, "~/.config/mozilla/firefox/"},
        {"nothing yet, XDG_CONFIG_HOME empty", "", "", "~/.config/mozilla/firefox/"},
        {"nothing yet, XDG_CONFIG_HOME relative", "", "settings", "~/.config/mozilla/firefox/"},
        {"nothing yet, XDG_CONFIG_HOME absolute", "", "~/settings", "~/settings/mozilla/firefox/"},
        {"XDG_CONFIG_HOME with a trailing slash", "", "~/settings/", "~/settings/mozilla/firefox/"},
        {"the older folder", ".mozilla/firefox", nullptr, "~/.mozilla/firefox/"},
        {"the older folder before XDG_CONFIG_HOME", ".mozilla/firefox", "~/settings", "~/.mozilla/firefox/"},
        {"another Mozilla program's folder alone", ".mozilla/extensions", nullptr,
         "~/.config/mozilla/firefox/"},
        {"a file at the older name", "file:.mozilla/firefox", nullptr, "~/.mozilla/firefox/"},
    };
    const std::string home = m_home.path();
    // Only a leading '~' is replaced: "~/settings" becomes home + "/settings". An empty string
    // stays empty, so the "XDG_CONFIG_HOME empty" case really sets the variable to "".
    const auto inHome = [&](const std::string& text) {
        return !text.empty() && text.front() == '~' ? home + text.substr(1) : text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing .mozilla undoes what the previous case made. Nothing else needs clearing,
        // because the checks below require that .config and settings are never created.
        std::filesystem::remove_all(home + "/.mozilla");
        const std::string made = c.made;
        // rfind at position 0 is a prefix test. substr(5) drops "file:", so
        // "file:.mozilla/firefox" becomes an empty file at home/.mozilla/firefox once its parent
        // exists.
        if (made.rfind("file:", 0) == 0) {
            makeFolders(home + "/.mozilla");
            writeFile(home + "/" + made.substr(5), "");
        } else if (!made.empty()) {
            makeFolders(home + "/" + made);
        }
        // The variable is set or unset in every case, so a value from an earlier case cannot leak
        // into a later one.
        if (c.xdgConfig != nullptr)
            ::setenv("XDG_CONFIG_HOME", inHome(c.xdgConfig).c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::string folder;
        // ASSERT ends the whole test at the first case where no folder is reported. A wrong path
        // only fails that case's EXPECT.
        ASSERT_TRUE(GetFirefoxFolder(folder));
        EXPECT_EQ(folder, inHome(c.folder));
        // Finding the folder must only compute the path, even when it names a folder that does not
        // exist.
        EXPECT_FALSE(fileExists(home + "/.config")) << "nothing is created";
        EXPECT_FALSE(fileExists(home + "/settings")) << "nothing is created";
    }
}

// The default profile of a Firefox that keeps its profiles in the configuration folder, as Firefox
// does for a user who never had the older folder, and of one that keeps them in the older folder;
// where both hold profiles, Firefox uses the older one.
TEST_F(FirefoxProfileTest, TheDefaultProfileIsFoundInEitherPlace)
{
    const std::string xdgFirefox = m_home.path() + "/.config/mozilla/firefox/";
    // The Install section's Default names the profile directly, even though no Profile group
    // carries Default=1.
    const std::string installsFirst =
        "[Install3B6073811A6ABF12]\nDefault=xerjfzw4.default-esr\nLocked=1\n\n"
        "[Profile0]\nName=default-esr\nIsRelative=1\nPath=xerjfzw4.default-esr\n";
    makeFolders(xdgFirefox);
    writeFile(xdgFirefox + "profiles.ini", installsFirst);
    std::string configDir;
    ASSERT_TRUE(GetFFConfigDir(configDir));
    EXPECT_EQ(configDir, xdgFirefox + "xerjfzw4.default-esr");

    // The configuration folder still holds its profiles.ini. Creating the older folder is what
    // moves the lookup there.
    writeProfilesIni("[Profile0]\nName=default\nIsRelative=1\nPath=older.default\nDefault=1\n");
    ASSERT_TRUE(GetFFConfigDir(configDir));
    EXPECT_EQ(configDir, m_firefox + "older.default");

    // The older folder without a profile is still where Firefox looks: no profile, not the other's.
    ASSERT_EQ(::unlink((m_firefox + "profiles.ini").c_str()), 0);
    // The older folder exists but has no profiles.ini. The call must fail rather than fall back to
    // the configuration folder's profile.
    EXPECT_FALSE(GetFFConfigDir(configDir));
}

// The cases imply these rules. An Install section with a non-empty Default wins. Otherwise the
// first group whose name starts with "Profile", in sorted order, and whose Default begins with '1'
// is used. Failing that, Profile0 is used. The chosen group needs both IsRelative and Path, and a
// non-relative path must start with '/'.
TEST_F(FirefoxProfileTest, ProfilesIniTable)
{
    struct Case
    {
        const char* name;
        std::string ini;
        bool found;
        std::string path; // "~" stands for the Firefox folder
    };
    const Case cases[] = {
        {"default relative profile",
         "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=a\nIsRelative=1\n"
         "Path=abcd.default-esr\nDefault=1\n",
         true, "~abcd.default-esr"},
        {"relative path with folders, appended as it is",
         "[Profile3]\nDefault=1\nIsRelative=1\nPath=sub/dir/p\n", true, "~sub/dir/p"},
        {"absolute path", "[Profile1]\nDefault=1\nIsRelative=0\nPath=/srv/profiles/p\n", true,
         "/srv/profiles/p"},
        {"Default beginning with 1 chooses",
         "[Profile0]\nIsRelative=1\nPath=zero\n[Profile1]\nDefault=1abc\nIsRelative=1\nPath=one\n", true,
         "~one"},
        {"Default 0 and empty do not choose",
         "[Profile0]\nIsRelative=1\nPath=zero\n[Profile1]\nDefault=0\nIsRelative=1\nPath=one\n"
         "[Profile2]\nDefault=\nIsRelative=1\nPath=two\n",
         true, "~zero"},
        {"default group without IsRelative gives nothing",
         "[Profile0]\nIsRelative=1\nPath=zero\n[Profile1]\nDefault=1\nPath=one\n", false, ""},
        {"default group without Path gives nothing",
         "[Profile0]\nIsRelative=1\nPath=zero\n[Profile1]\nDefault=1\nIsRelative=1\n", false, ""},
        {"Profile0 fallback", "[General]\nVersion=2\n[Profile0]\nName=x\nIsRelative=1\nPath=p0\n", true,
         "~p0"},
        {"Profile0 fallback, absolute", "[Profile0]\nIsRelative=0\nPath=/abs/p0\n", true, "/abs/p0"},
        {"Profile0 without IsRelative gives nothing", "[Profile0]\nPath=p0\n", false, ""},
        {"absolute profile with a relative path gives nothing", "[Profile0]\nIsRelative=0\nPath=p0\n", false,
         ""},
        {"absolute default profile with an empty path gives nothing",
         "[Profile0]\nIsRelative=1\nPath=p0\n[Profile1]\nDefault=1\nIsRelative=0\nPath=\n", false, ""},
        {"Profile0 without Path gives nothing", "[Profile0]\nIsRelative=1\n", false, ""},
        {"lower-case group is no candidate",
         "[profile1]\nDefault=1\nIsRelative=1\nPath=lower\n[Profile0]\nIsRelative=1\nPath=zero\n", true,
         "~zero"},
        {"any name starting with Profile is a candidate",
         "[Profile0]\nIsRelative=1\nPath=zero\n[ProfileBackup]\nDefault=1\nIsRelative=1\nPath=backup\n", true,
         "~backup"},
        {"groups in sorted order: Profile10 before Profile2",
         "[Profile2]\nDefault=1\nIsRelative=1\nPath=two\n[Profile10]\nDefault=1\nIsRelative=1\nPath=ten\n",
         true, "~ten"},
        {"keys in any case", "[Profile0]\ndefault=1\nisrelative=1\nPATH=p\n", true, "~p"},
        {"install section before a stale default",
         "[Install4F96D1932A9F858E]\nDefault=new.default-release\nLocked=1\n\n[Profile1]\nName=old\n"
         "IsRelative=1\nPath=old.default\nDefault=1\n\n[Profile0]\nIsRelative=1\nPath=new.default-release\n\n"
         "[General]\nStartWithLastProfile=1\nVersion=2\n",
         true, "~new.default-release"},
        {"install section with an absolute path",
         "[InstallAB]\nDefault=/srv/p\n[Profile0]\nIsRelative=1\nPath=p0\n", true, "/srv/p"},
        {"install section without Default is skipped",
         "[InstallAB]\nLocked=1\n[InstallCD]\nDefault=\n[Profile0]\nIsRelative=1\nPath=p0\n", true, "~p0"},
        {"no environment expansion", "[Profile0]\nIsRelative=1\nPath=$HOME%TEMP%${USER}\n", true,
         "~$HOME%TEMP%${USER}"},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF[Profile0]\nIsRelative=1\nPath=pr\xC3\xB3"
         "file\n",
         true,
         "~pr\xC3\xB3"
         "file"},
        {"CR LF lines", "[Profile0]\r\nIsRelative=1\r\nPath=p0\r\nDefault=1\r\n", true, "~p0"},
        {"no groups", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeProfilesIni(c.ini);
        // When nothing is found, only the return value is checked. What the call leaves in
        // configDir is not examined.
        std::string configDir = "unchanged";
        ASSERT_EQ(GetFFConfigDir(configDir), c.found);
        if (!c.found)
            continue;
        // Every found case has a non-empty path, so front() is always valid here. "/abs/p0" is
        // kept as it is, and "~p0" becomes m_firefox + "p0".
        const std::string expected = c.path.front() == '~' ? m_firefox + c.path.substr(1) : c.path;
        EXPECT_EQ(configDir, expected);
    }
}

// With no folders at all, the lookup falls to the configuration folder, where profiles.ini is
// missing. After makeFolders the older folder is chosen instead, but it is empty, so both calls
// fail.
TEST_F(FirefoxProfileTest, NoProfilesIniGivesNothing)
{
    std::string configDir;
    EXPECT_FALSE(GetFFConfigDir(configDir));
    makeFolders(m_firefox);
    EXPECT_FALSE(GetFFConfigDir(configDir));
}
