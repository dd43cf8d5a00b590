#include "firefox-helper/ModuleDatabase.h"
#include "tests/firefox-helper/HelperTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ffhelper;
using namespace ffhelpertest;

namespace {

const std::string SoftHsm = KEYSTEAD_TEST_SOFTHSM_MODULE;
const std::string SystemSoftToken = KEYSTEAD_TEST_SOFTOKN_LIBRARY;

// HOME with a Firefox folder whose default profile is an NSS profile, and a browser folder
// holding nothing but the browser's executable.
class ModuleDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("HOME", m_home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        m_firefox = m_home.path() + "/.mozilla/firefox/";
        m_browserFolder = m_home.path() + "/browser";
        m_browser = m_browserFolder + "/firefox-esr";
        makeFolders(m_browserFolder);
        writeFile(m_browser, "");
        writeSoftHsmConfig();
    }

    // Profile "Path" as written to profiles.ini (relative to the Firefox folder) and the folder
    // it names.
    void makeProfile(const std::string& iniPath, const std::string& folder)
    {
        makeFolders(m_firefox);
        writeFile(m_firefox + "profiles.ini",
                  "[Profile0]\nName=default\nIsRelative=1\nPath=" + iniPath + "\nDefault=1\n");
        m_profile = m_firefox + folder;
        if (!makeNssProfile(m_profile))
            GTEST_SKIP() << "certutil is not available";
    }

    void writeSoftHsmConfig()
    {
        const std::string tokens = m_home.path() + "/tokens";
        makeFolders(tokens);
        writeFile(m_home.path() + "/softhsm2.conf", "directories.tokendir = " + tokens + "\n");
        m_environment = {{"SOFTHSM2_CONF", m_home.path() + "/softhsm2.conf"}};
    }

    int entriesFor(const std::string& library)
    {
        return occurrences(rawListModules(m_profile), "library=\"" + library + "\"");
    }

    TemporaryFolder m_home;
    std::string m_firefox;
    std::string m_browserFolder;
    std::string m_browser;
    std::string m_profile;
    Environment m_environment;
};

} // namespace

TEST(QuotedNssValue, EscapesBackslashAndDoubleQuoteOnly)
{
    EXPECT_EQ(QuotedNssValue(""), "\"\"");
    EXPECT_EQ(QuotedNssValue("/a b/c'd"), "\"/a b/c'd\"");
    EXPECT_EQ(QuotedNssValue("a\\b\"c"), "\"a\\\\b\\\"c\"");
    EXPECT_EQ(QuotedNssValue("x\" secmod=\"y"), "\"x\\\" secmod=\\\"y\"");
}

TEST_F(ModuleDatabaseTest, AddListsTheModuleOnceAndDeleteRemovesIt)
{
    makeProfile("abcd.default", "abcd.default");

    ASSERT_TRUE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    const std::string listed = listModules(m_profile, m_environment);
    EXPECT_NE(listed.find("Tarnwick PKCS #11 Library"), std::string::npos) << listed;
    EXPECT_NE(listed.find("library name: " + SoftHsm), std::string::npos) << listed;
    EXPECT_NE(listed.find("NSS Internal PKCS #11 Module"), std::string::npos) << listed;

    // Added again while listed: NSS replaces the entry, so there is still one.
    ASSERT_TRUE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    EXPECT_EQ(entriesFor(SoftHsm), 1);

    ASSERT_TRUE(SECMODModuleDB(DeleteModule, m_browser, SoftHsm));
    const std::string after = listModules(m_profile, m_environment);
    EXPECT_EQ(after.find("Tarnwick"), std::string::npos) << after;
    EXPECT_NE(after.find("NSS Internal PKCS #11 Module"), std::string::npos) << after;
}

TEST_F(ModuleDatabaseTest, DeleteOfAnAbsentModuleSucceedsWithoutAChange)
{
    makeProfile("p", "p");
    const std::string before = readFile(m_profile + "/pkcs11.txt");
    EXPECT_TRUE(SECMODModuleDB(DeleteModule, m_browser, SoftHsm));
    EXPECT_EQ(readFile(m_profile + "/pkcs11.txt"), before);
}

// NSS creates the record file on the first look-up, with its internal module in it.
TEST_F(ModuleDatabaseTest, ProfileWithoutRecordFileGetsOne)
{
    makeProfile("p", "p");
    ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
    ASSERT_TRUE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    EXPECT_EQ(entriesFor(SoftHsm), 1);
    EXPECT_NE(rawListModules(m_profile).find("NSS Internal PKCS #11 Module"), std::string::npos);
}

// A quote or backslash in the profile folder stays inside NSS's configDir value. (modutil itself
// cannot open such a folder, so the record file is read directly.)
TEST_F(ModuleDatabaseTest, ProfileFolderWithQuoteAndBackslash)
{
    makeProfile("we\"ird\\\\dir", "we\"ird\\dir");
    const std::string records = m_profile + "/pkcs11.txt";
    const std::string record = "library=" + SoftHsm + "\nname=Tarnwick PKCS #11 Library\n";
    ASSERT_TRUE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    EXPECT_EQ(occurrences(readFile(records), record), 1) << readFile(records);
    ASSERT_TRUE(SECMODModuleDB(DeleteModule, m_browser, SoftHsm));
    EXPECT_EQ(occurrences(readFile(records), record), 0) << readFile(records);
    EXPECT_EQ(occurrences(readFile(records), "NSS Internal PKCS #11 Module"), 1);
}

TEST_F(ModuleDatabaseTest, ModulePathWithBlanks)
{
    makeProfile("p", "p");
    const std::string module = m_home.path() + "/system dir/libbrondelp11.so";
    ASSERT_TRUE(SECMODModuleDB(AddModule, m_browser, module));
    EXPECT_EQ(entriesFor(module), 1);
    ASSERT_TRUE(SECMODModuleDB(DeleteModule, m_browser, module));
    EXPECT_EQ(entriesFor(module), 0);
}

TEST_F(ModuleDatabaseTest, SoftTokenBesideTheBrowserIsUsed)
{
    makeProfile("p", "p");
    ASSERT_EQ(::symlink(SystemSoftToken.c_str(), (m_browserFolder + "/libsoftokn3.so").c_str()), 0);
    // The browser is reached through a link from another folder, as /usr/bin/firefox-esr is.
    const std::string link = m_home.path() + "/firefox";
    ASSERT_EQ(::symlink(m_browser.c_str(), link.c_str()), 0);
    ASSERT_TRUE(SECMODModuleDB(AddModule, link, SoftHsm));
    EXPECT_EQ(entriesFor(SoftHsm), 1);
}

// A file that is not a library, lying where the soft token is looked for, proves which file loads.
TEST_F(ModuleDatabaseTest, SoftTokenChoice)
{
    makeProfile("p", "p");
    const std::string softToken = m_browserFolder + "/libsoftokn3.so";
    writeFile(softToken, "not a library");

    ASSERT_EQ(::chmod(softToken.c_str(), 0644), 0);
    EXPECT_FALSE(SECMODModuleDB(AddModule, m_browser, SoftHsm)) << "the browser's own file is used";

    // Writable by others: never loaded; the system's NSS does the work.
    ASSERT_EQ(::chmod(softToken.c_str(), 0666), 0);
    EXPECT_TRUE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    ASSERT_EQ(::chmod(softToken.c_str(), 0664), 0);
    EXPECT_TRUE(SECMODModuleDB(DeleteModule, m_browser, SoftHsm));
    EXPECT_EQ(entriesFor(SoftHsm), 0);
}

// A bare or relative browser path names no folder of its own (it would depend on where keystead was
// started), so the system's NSS does the work; a library planted where such a path would lead is
// never loaded.
TEST_F(ModuleDatabaseTest, BareOrRelativeBrowserPathUsesTheSystemSoftToken)
{
    makeProfile("p", "p");
    writeFile(m_browserFolder + "/libsoftokn3.so", "not a library");
    ASSERT_EQ(::chmod((m_browserFolder + "/libsoftokn3.so").c_str(), 0644), 0);
    ASSERT_EQ(::chdir(m_home.path().c_str()), 0);
    for (const std::string& browser : {std::string(), std::string("firefox-esr"), std::string("browser/firefox-esr")}) {
        SCOPED_TRACE(browser);
        EXPECT_TRUE(SECMODModuleDB(AddModule, browser, SoftHsm));
        EXPECT_EQ(entriesFor(SoftHsm), 1);
        EXPECT_TRUE(SECMODModuleDB(DeleteModule, browser, SoftHsm));
        EXPECT_EQ(entriesFor(SoftHsm), 0);
    }
}

TEST_F(ModuleDatabaseTest, AbsoluteBrowserPathMustNameAFile)
{
    makeProfile("p", "p");
    const std::string before = readFile(m_profile + "/pkcs11.txt");
    for (const std::string& browser :
         {m_browserFolder + "/missing", m_browserFolder, m_browser + std::string(1, '\0') + "x"}) {
        SCOPED_TRACE(browser);
        EXPECT_FALSE(SECMODModuleDB(AddModule, browser, SoftHsm));
    }
    EXPECT_EQ(readFile(m_profile + "/pkcs11.txt"), before);
}

TEST_F(ModuleDatabaseTest, NoProfileFails)
{
    EXPECT_FALSE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
    EXPECT_FALSE(SECMODModuleDB(DeleteModule, m_browser, SoftHsm));
}

TEST_F(ModuleDatabaseTest, OverlongProfileFolderIsRefused)
{
    makeFolders(m_firefox);
    writeFile(m_firefox + "profiles.ini",
              "[Profile0]\nDefault=1\nIsRelative=1\nPath=" + std::string(5000, 'p') + "\n");
    EXPECT_FALSE(SECMODModuleDB(AddModule, m_browser, SoftHsm));
}
