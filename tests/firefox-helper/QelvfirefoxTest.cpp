#include "tests/firefox-helper/HelperTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/Unprivileged.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ffhelpertest;

namespace {

const std::string Helper = KEYSTEAD_TEST_QELVFIREFOX;
const std::string SoftHsm = KEYSTEAD_TEST_SOFTHSM_MODULE;

// The helper runs with HOME, the system directory and the registry inside a fresh folder, and
// without a configuration folder of its own ($XDG_CONFIG_HOME empty: the home's ".config"). The
// system directory's token module is SoftHSM2, so NSS can load what gets registered.
class QelvfirefoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string home = m_root.path();
        m_firefox = home + "/.mozilla/firefox/";
        m_xdgFirefox = home + "/.config/mozilla/firefox/";
        m_system = home + "/system";
        m_module = m_system + "/libbrondelp11.so";
        m_browser = home + "/browser/firefox-esr";
        makeFolders(m_system);
        makeFolders(home + "/browser");
        makeFolders(home + "/registry");
        makeFolders(home + "/tokens");
        writeFile(m_browser, "");
        writeFile(home + "/softhsm2.conf", "directories.tokendir = " + home + "/tokens\n");
        if (::symlink(SoftHsm.c_str(), m_module.c_str()) != 0)
            FAIL() << "cannot link the token module";
        m_environment = {{"HOME", home},
                         {"XDG_CONFIG_HOME", ""},
                         {"KEYSTEAD_SYSTEM_DIR", m_system},
                         {"KEYSTEAD_REGISTRY_DIR", home + "/registry"},
                         {"SOFTHSM2_CONF", home + "/softhsm2.conf"}};
    }

    // The default profile, in the older Firefox folder or, given a folder, there (an absolute path).
    void makeProfile(const std::string& folder = std::string())
    {
        makeProfileIn(m_firefox, folder);
    }

    // The default profile as `firefox` keeps it, the Firefox folder it names in its profiles.ini.
    void makeProfileIn(const std::string& firefox, const std::string& folder = std::string())
    {
        makeFolders(firefox);
        const std::string where = folder.empty() ? "IsRelative=1\nPath=abcd1234.default-esr\n"
                                                 : "IsRelative=0\nPath=" + folder + "\n";
        writeFile(firefox + "profiles.ini",
                  "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\n" + where + "Default=1\n");
        m_profile = folder.empty() ? firefox + "abcd1234.default-esr" : folder;
        if (!makeNssProfile(m_profile))
            GTEST_SKIP() << "certutil is not available";
    }

    ProcessResult request(const std::string& input) { return runProcess({Helper}, m_environment, input); }
    ProcessResult install() { return request("1\nDoInstallInBrowser\n" + m_browser + "\n"); }
    ProcessResult uninstall() { return request("1\nDoUninstallFromBrowser\n" + m_browser + "\n"); }

    std::string modules() { return listModules(m_profile, m_environment); }
    bool listsOurModule()
    {
        const std::string listed = modules();
        const bool named = listed.find("Tarnwick PKCS #11 Library") != std::string::npos;
        const bool library = listed.find("library name: " + m_module) != std::string::npos;
        EXPECT_EQ(named, library) << listed;
        return named && library;
    }
    bool listsInternalModule() { return modules().find("NSS Internal PKCS #11 Module") != std::string::npos; }

    TemporaryFolder m_root;
    std::string m_firefox;
    std::string m_xdgFirefox;
    std::string m_system;
    std::string m_module;
    std::string m_browser;
    std::string m_profile;
    Environment m_environment;
};

} // namespace

// Requests that end before anything reaches a profile (there is none here), with their exact
// answers: no line end, one answer, exit code 0 or 1.
TEST_F(QelvfirefoxTest, ProtocolTable)
{
    const std::string path259(259, 'p');
    const std::string utf8Path259 = [] {
        std::string path;
        for (int i = 0; i < 259; ++i)
            path += "\xC3\xA9"; // one character, two bytes
        return path;
    }();
    struct Case
    {
        const char* name;
        std::string input;
        std::string answer;
        int exitCode;
    };
    // Without a profile the install's answer names the folder where Firefox keeps its profiles.
    const std::string noProfile = "FAILED: Firefox has no profile yet: " + m_root.path() + "/.config/mozilla/firefox";
    const std::string unknown = "nonsense\n";
    const std::string unknownAnswer = "FAILED: nonsense is not an understood function";
    const Case cases[] = {
        {"version 1", "1\n" + unknown, unknownAnswer, 1},
        {"version after blanks", " \t1\n" + unknown, unknownAnswer, 1},
        {"version with plus sign", "+1\n" + unknown, unknownAnswer, 1},
        {"version with leading zero", "01\n" + unknown, unknownAnswer, 1},
        {"version followed by letters", "1abc\n" + unknown, unknownAnswer, 1},
        {"version with CR LF", "1\r\n" + std::string("nonsense\r\n"), unknownAnswer, 1},
        {"version 2", "2\nDoInstallInBrowser\n/x\n", "FAILED: version mismatch 2 got instead of 1", 1},
        {"negative version", "-1\n", "FAILED: version mismatch -1 got instead of 1", 1},
        {"version too large", "99999999999\n", "FAILED: version mismatch 2147483647 got instead of 1", 1},
        {"no number", "abc\n", "FAILED: version mismatch 0 got instead of 1", 1},
        {"empty line", "\n", "FAILED: version mismatch 0 got instead of 1", 1},
        {"nothing at all", "", "FAILED: version mismatch 0 got instead of 1", 1},
        {"end after line 1", "1\n", "FAILED:  is not an understood function", 1},
        {"end after line 1 without line end", "1", "FAILED:  is not an understood function", 1},
        {"command with trailing blank", "1\nDoInstallInBrowser \n/x\n",
         "FAILED: DoInstallInBrowser  is not an understood function", 1},
        {"command echoed as data", "1\n%s%n%d\n", "FAILED: %s%n%d is not an understood function", 1},
        // An install fails for want of a profile, and says so.
        {"install in any case, no profile", "1\ndOiNsTaLlInBrOwSeR\n/x/firefox\n", noProfile, 1},
        {"install, end after line 2", "1\nDoInstallInBrowser\n", noProfile, 1},
        {"uninstall in any case, no profile", "1\nDOUNINSTALLFROMBROWSER\n/x/firefox\n",
         "FAILED: DoUninstallFromBrowser failed", 1},
        {"uninstall with CR LF, no profile", "1\r\nDoUninstallFromBrowser\r\n/x\r\n",
         "FAILED: DoUninstallFromBrowser failed", 1},
        {"line 1 at its limit", "1" + std::string(510, ' ') + "\n" + unknown, unknownAnswer, 1},
        {"line 1 over its limit", "1" + std::string(511, ' ') + "\n" + unknown,
         "FAILED: request line 1 is longer than 511 characters", 1},
        {"line 1 far over its limit", std::string(100000, '1'),
         "FAILED: request line 1 is longer than 511 characters", 1},
        {"line 2 at its limit", "1\n" + std::string(49, 'c') + "\n",
         "FAILED: " + std::string(49, 'c') + " is not an understood function", 1},
        {"line 2 over its limit, tail not taken as the path",
         "1\n" + std::string(50, 'c') + "DoInstallInBrowser\n",
         "FAILED: request line 2 is longer than 49 characters", 1},
        {"line 3 at its limit", "1\nDoInstallInBrowser\n" + path259 + "\n", noProfile, 1},
        {"line 3 at its limit in UTF-8", "1\nDoInstallInBrowser\n" + utf8Path259 + "\n", noProfile, 1},
        {"line 3 over its limit", "1\nDoInstallInBrowser\n" + path259 + "q\n",
         "FAILED: request line 3 is longer than 259 characters", 1},
        {"line 3 over its limit in UTF-8", "1\nDoUninstallFromBrowser\n" + utf8Path259 + "\xC3\xA9\n",
         "FAILED: request line 3 is longer than 259 characters", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = request(c.input);
        EXPECT_EQ(result.out, c.answer);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(QelvfirefoxTest, InstallAndUninstallThroughTheRecordFile)
{
    makeProfile();
    const ProcessResult installed = install();
    EXPECT_EQ(installed.out, "SUCCEEDED: Installed in the browser at " + m_browser);
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_TRUE(listsOurModule());
    EXPECT_EQ(occurrences(readFile(m_profile + "/pkcs11.txt"), "library=" + m_module + "\n"), 1);

    // A second install finds the record and adds none.
    EXPECT_EQ(install().exitCode, 0);
    EXPECT_EQ(occurrences(readFile(m_profile + "/pkcs11.txt"), "library=" + m_module + "\n"), 1);

    const ProcessResult removed = uninstall();
    EXPECT_EQ(removed.out, "SUCCEEDED: good");
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_FALSE(listsOurModule());
    EXPECT_TRUE(listsInternalModule());
}

// The profile of a Firefox that keeps its profiles in the user's configuration folder (as Firefox
// does for a user who never had the older folder, $XDG_CONFIG_HOME honoured), of one that keeps
// them in the older folder, and of one that has both, where Firefox uses the older folder: the
// module goes into that profile and leaves it again, and the other profile stays as it was.
TEST_F(QelvfirefoxTest, TheModuleGoesIntoTheProfileWhereFirefoxKeepsIt)
{
    const std::string home = m_root.path();
    struct Case
    {
        const char* name;
        std::string xdgConfigHome;
        std::string used;  // the Firefox folder whose profile takes the module
        std::string other; // a Firefox folder with a profile that stays as it was, or none
    };
    const Case cases[] = {
        {"configuration folder", "", m_xdgFirefox, ""},
        {"configuration folder from XDG_CONFIG_HOME", home + "/settings", home + "/settings/mozilla/firefox/", ""},
        {"older folder", "", m_firefox, ""},
        {"both, the older one used", "", m_firefox, m_xdgFirefox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"/.mozilla", "/.config", "/settings"})
            runProcess({"rm", "-rf", home + folder});
        for (auto& [name, value] : m_environment) {
            if (name == "XDG_CONFIG_HOME")
                value = c.xdgConfigHome;
        }
        std::string untouched;
        if (!c.other.empty()) {
            makeProfileIn(c.other);
            untouched = readFile(m_profile + "/pkcs11.txt");
        }
        const std::string otherProfile = m_profile;
        makeProfileIn(c.used);

        const ProcessResult installed = install();
        EXPECT_EQ(installed.out, "SUCCEEDED: Installed in the browser at " + m_browser);
        EXPECT_TRUE(listsOurModule());
        EXPECT_EQ(uninstall().out, "SUCCEEDED: good");
        EXPECT_FALSE(listsOurModule());
        EXPECT_TRUE(listsInternalModule());
        ASSERT_EQ(install().exitCode, 0);
        EXPECT_TRUE(listsOurModule());
        if (!c.other.empty()) {
            EXPECT_EQ(readFile(otherProfile + "/pkcs11.txt"), untouched);
        }
    }
}

// A browser path as long as the request takes is taken whole.
TEST_F(QelvfirefoxTest, TheLongestBrowserPathIsTakenWhole)
{
    makeProfile();
    std::string utf8Path259;
    for (int i = 0; i < 259; ++i)
        utf8Path259 += "\xC3\xA9";
    for (const std::string& path : {std::string(259, 'p'), utf8Path259}) {
        const ProcessResult installed = request("1\nDoInstallInBrowser\n" + path + "\n");
        EXPECT_EQ(installed.out, "SUCCEEDED: Installed in the browser at " + path);
        EXPECT_EQ(installed.exitCode, 0);
    }
}

TEST_F(QelvfirefoxTest, NssDeleteAfterInstallKeepsTheInternalModule)
{
    makeProfile();
    ASSERT_EQ(install().exitCode, 0);
    const ProcessResult deleted = runProcess(
        {"modutil", "-force", "-delete", "Tarnwick PKCS #11 Library", "-dbdir", "sql:" + m_profile},
        m_environment);
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_FALSE(listsOurModule());
    EXPECT_TRUE(listsInternalModule());
}

// The record file cannot serve: missing for the install (NSS creates it), and holding a comment
// line, which NSS accepts and the record reader does not, for the removal.
TEST_F(QelvfirefoxTest, InstallAndUninstallThroughTheModuleDatabase)
{
    makeProfile();
    ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
    const ProcessResult installed = install();
    EXPECT_EQ(installed.out, "SUCCEEDED: Installed in the browser at " + m_browser);
    EXPECT_EQ(installed.exitCode, 0);
    EXPECT_TRUE(listsOurModule());
    EXPECT_TRUE(listsInternalModule());

    writeFile(m_profile + "/pkcs11.txt", "# kept by hand\n" + readFile(m_profile + "/pkcs11.txt"));
    const ProcessResult removed = uninstall();
    EXPECT_EQ(removed.out, "SUCCEEDED: good");
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_FALSE(listsOurModule());
    EXPECT_TRUE(listsInternalModule());

    // Nothing left to remove: the module database answers success without a change.
    const std::string before = readFile(m_profile + "/pkcs11.txt");
    EXPECT_EQ(uninstall().out, "SUCCEEDED: good");
    EXPECT_EQ(readFile(m_profile + "/pkcs11.txt"), before);
}

// keystead names the browser by a bare or relative path when that is all the registry gives: the
// module database is then changed through the system's NSS. A path to no file still fails.
TEST_F(QelvfirefoxTest, ModuleDatabaseRouteTakesABareOrRelativeBrowserPath)
{
    makeProfile();
    for (const std::string& browser : {std::string("firefox-esr"), std::string("browser/firefox-esr")}) {
        SCOPED_TRACE(browser);
        ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
        const ProcessResult installed = request("1\nDoInstallInBrowser\n" + browser + "\n");
        EXPECT_EQ(installed.out, "SUCCEEDED: Installed in the browser at " + browser);
        EXPECT_TRUE(listsOurModule());
        writeFile(m_profile + "/pkcs11.txt", "# kept by hand\n" + readFile(m_profile + "/pkcs11.txt"));
        EXPECT_EQ(request("1\nDoUninstallFromBrowser\n" + browser + "\n").out, "SUCCEEDED: good");
        EXPECT_FALSE(listsOurModule());
    }

    ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
    const std::string missing = m_root.path() + "/browser/missing";
    const ProcessResult failed = request("1\nDoInstallInBrowser\n" + missing + "\n");
    EXPECT_EQ(failed.out, "FAILED: Cannot install in browser: " + missing);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(fileExists(m_profile + "/pkcs11.txt"));
}

// Where the middleware lists its second module, the module database is given that module; the
// record file always names the first.
TEST_F(QelvfirefoxTest, SecondModuleGoesToTheModuleDatabaseOnly)
{
    writeFile(m_root.path() + "/registry/HKEY_LOCAL_MACHINE.reg",
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Files]\n"
              "\"libdravenna.dll\"=dword:00000001\n");
    const std::string second = m_system + "/libdravenna.so";
    ASSERT_EQ(::symlink(SoftHsm.c_str(), second.c_str()), 0);
    makeProfile();

    ASSERT_EQ(install().exitCode, 0);
    EXPECT_EQ(occurrences(readFile(m_profile + "/pkcs11.txt"), "library=" + m_module + "\n"), 1);
    ASSERT_EQ(uninstall().exitCode, 0);

    ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
    ASSERT_EQ(install().exitCode, 0);
    const std::string listed = rawListModules(m_profile);
    EXPECT_EQ(occurrences(listed, "library=\"" + second + "\""), 1) << listed;
    EXPECT_EQ(occurrences(listed, m_module), 0) << listed;
}

TEST_F(QelvfirefoxTest, WithoutTheRegistryValueTheFirstModuleGoesToTheModuleDatabase)
{
    writeFile(m_root.path() + "/registry/HKEY_LOCAL_MACHINE.reg",
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Files]\n"
              "\"libbrondelp11.dll\"=dword:00000001\n");
    makeProfile();
    ASSERT_EQ(::unlink((m_profile + "/pkcs11.txt").c_str()), 0);
    ASSERT_EQ(install().exitCode, 0);
    EXPECT_EQ(occurrences(rawListModules(m_profile), "library=\"" + m_module + "\""), 1);
}

// A profile on a full disk: the record file cannot be rewritten, and the answer says why in the
// system's words. The module database, the same file, is not tried: NSS does not check its writes,
// and on a full disk its removal empties the file and reports success. The file stays as it was;
// with room again both requests go through.
TEST_F(QelvfirefoxTest, AFullDiskIsTheAnswersReasonAndTheRecordFileStays)
{
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available())
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    makeProfile(disk.filePath("profile"));
    const std::string records = m_profile + "/pkcs11.txt";
    ASSERT_EQ(install().exitCode, 0);
    const std::string registered = readFile(records);
    const std::string reason = " (cannot write " + records + ": No space left on device)";

    ASSERT_TRUE(disk.fill());
    const ProcessResult removal = uninstall();
    EXPECT_EQ(removal.out, "FAILED: DoUninstallFromBrowser failed" + reason);
    EXPECT_EQ(removal.exitCode, 1);
    EXPECT_EQ(readFile(records), registered);

    disk.empty();
    ASSERT_EQ(uninstall().exitCode, 0);
    const std::string unregistered = readFile(records);
    ASSERT_TRUE(disk.fill());
    const ProcessResult installation = install();
    EXPECT_EQ(installation.out, "FAILED: Cannot install in browser: " + m_browser + reason);
    EXPECT_EQ(installation.exitCode, 1);
    EXPECT_EQ(readFile(records), unregistered);

    disk.empty();
    EXPECT_EQ(install().out, "SUCCEEDED: Installed in the browser at " + m_browser);
    EXPECT_TRUE(listsOurModule());
}

// The Firefox of Debian's packages, started once as a new user would, makes its profile where its
// version keeps it (firefox-esr 140 in the older folder, later ones in the configuration folder);
// the helper finds that profile, wherever it lies, and registers the module there, and NSS's own
// tool sees it. The suite's machines need not have Firefox: without it the test says so and skips.
TEST_F(QelvfirefoxTest, TheProfileOfTheInstalledFirefoxIsFound)
{
    const ProcessResult which = runProcess({"sh", "-c", "command -v firefox-esr"});
    if (which.exitCode != 0)
        GTEST_SKIP() << "firefox-esr is not installed (apt-get install firefox-esr): the real browser's profile "
                        "is not tried";
    const std::string firefox = which.out.substr(0, which.out.find('\n'));
    const std::string home = m_root.path();
    // A headless start that loads one page makes the profile and ends by itself.
    const ProcessResult started =
        runProcess({"timeout", "240", firefox, "--headless", "--screenshot", home + "/first-start.png", "about:blank"},
                   {{"HOME", home}, {"XDG_CONFIG_HOME", ""}});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;

    // The Firefox folder that Firefox made (the one with its installs.ini), and in it the profile
    // that installs.ini names.
    std::vector<std::string> made;
    for (const std::string& folder : {m_firefox, m_xdgFirefox}) {
        if (fileExists(folder + "installs.ini"))
            made.push_back(folder);
    }
    ASSERT_EQ(made.size(), 1u) << "Firefox made no installs.ini, or one in each of " << m_firefox << " and "
                               << m_xdgFirefox;
    const std::string text = readFile(made.front() + "installs.ini");
    std::smatch profile;
    ASSERT_TRUE(std::regex_search(text, profile, std::regex("Default=([^\r\n]+)"))) << text;
    m_profile = made.front() + profile[1].str();
    ASSERT_TRUE(fileExists(m_profile + "/pkcs11.txt")) << m_profile;

    m_browser = firefox;
    EXPECT_EQ(install().out, "SUCCEEDED: Installed in the browser at " + firefox);
    EXPECT_TRUE(listsOurModule());
    EXPECT_EQ(uninstall().out, "SUCCEEDED: good");
    EXPECT_FALSE(listsOurModule());
    EXPECT_TRUE(listsInternalModule());
}

// What lies at "pkcs11.txt" and is no module list the helper may write is refused for what it is:
// the answer says why, at once, and NSS is never handed the file (it would wait on a FIFO for good,
// read 100 MB whole, and write through a link). The same for "profiles.ini".
TEST_F(QelvfirefoxTest, ARecordFileThatIsNoRegularFileIsRefusedAtOnceWithTheReason)
{
    makeProfile();
    const std::string records = m_profile + "/pkcs11.txt";
    const std::string profiles = m_firefox + "profiles.ini";
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        std::string reason;
    } cases[] = {
        {"pkcs11.txt is a FIFO",
         [&] {
             ::unlink(records.c_str());
             ASSERT_EQ(::mkfifo(records.c_str(), 0600), 0);
         },
         "cannot read " + records + ": a FIFO, not a regular file"},
        {"pkcs11.txt is a link to /dev/zero",
         [&] {
             ::unlink(records.c_str());
             ASSERT_EQ(::symlink("/dev/zero", records.c_str()), 0);
         },
         "cannot read " + records + ": a character device, not a regular file"},
        {"pkcs11.txt of 100 MB",
         [&] {
             ::unlink(records.c_str());
             writeFile(records, "");
             ASSERT_EQ(::truncate(records.c_str(), 100 * 1000 * 1000), 0);
         },
         "cannot read " + records + ": larger than 1 MiB"},
        {"pkcs11.txt is a folder",
         [&] {
             ::unlink(records.c_str());
             makeFolders(records);
         },
         "cannot read " + records + ": a folder, not a file"},
        {"profiles.ini is a FIFO",
         [&] {
             ::unlink(profiles.c_str());
             ASSERT_EQ(::mkfifo(profiles.c_str(), 0600), 0);
         },
         "cannot read " + profiles + ": a FIFO, not a regular file"},
    };
    const std::string healthy = readFile(records);
    const std::string profilesIni = readFile(profiles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const ProcessResult installed = install();
        EXPECT_EQ(installed.out, "FAILED: Cannot install in browser: " + m_browser + " (" + c.reason + ")");
        EXPECT_EQ(installed.exitCode, 1);
        const ProcessResult removed = uninstall();
        EXPECT_EQ(removed.out, "FAILED: DoUninstallFromBrowser failed (" + c.reason + ")");
        EXPECT_EQ(removed.exitCode, 1);
        std::filesystem::remove_all(records);
        std::filesystem::remove(profiles);
        writeFile(records, healthy);
        writeFile(profiles, profilesIni);
    }
    EXPECT_EQ(install().exitCode, 0) << "the mended profile takes the module";
    EXPECT_TRUE(listsOurModule());
}

// A profile in a sticky folder that everyone may write: another user's link at "pkcs11.txt" is
// neither read nor written, nor handed to NSS, whether it leads nowhere (NSS would make the file
// there) or to a file that is no module list (NSS would append its records to it). The user's own
// link there is followed, to a module list and to nothing yet, which NSS then makes.
TEST_F(QelvfirefoxTest, AnotherUsersLinkAtTheRecordFileIsRefusedAndTheUsersOwnIsFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need the right to give files away";
    const std::string shared = m_root.path() + "/shared";
    makeFolders(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    makeProfile(shared);
    const std::string records = m_profile + "/pkcs11.txt";
    const std::string kept = m_root.path() + "/kept-pkcs11.txt";
    ASSERT_EQ(::rename(records.c_str(), kept.c_str()), 0);
    const std::string victim = m_root.path() + "/victim.txt";
    const std::string nowhere = m_root.path() + "/made-by-nss.txt";
    writeFile(victim, "the victim's text\n");
    const std::string refused =
        "cannot read " + records +
        ": a symbolic link of another user in a folder that everyone may write, not followed";

    for (const std::string& target : {nowhere, victim}) {
        SCOPED_TRACE(target);
        ::unlink(records.c_str());
        ASSERT_EQ(::symlink(target.c_str(), records.c_str()), 0);
        ASSERT_EQ(::lchown(records.c_str(), KeysteadTest::Unprivileged::user(),
                           KeysteadTest::Unprivileged::group()),
                  0);
        EXPECT_EQ(install().out, "FAILED: Cannot install in browser: " + m_browser + " (" + refused + ")");
        EXPECT_EQ(uninstall().out, "FAILED: DoUninstallFromBrowser failed (" + refused + ")");
    }
    EXPECT_FALSE(fileExists(nowhere));
    EXPECT_EQ(readFile(victim), "the victim's text\n");

    // The user's own link, to the module list and then to no file yet.
    ::unlink(records.c_str());
    ASSERT_EQ(::symlink(kept.c_str(), records.c_str()), 0);
    EXPECT_EQ(install().out, "SUCCEEDED: Installed in the browser at " + m_browser);
    EXPECT_TRUE(listsOurModule());
    EXPECT_EQ(occurrences(readFile(kept), "library=" + m_module + "\n"), 1);
    EXPECT_EQ(uninstall().out, "SUCCEEDED: good");
    EXPECT_FALSE(listsOurModule());

    ASSERT_EQ(::unlink(kept.c_str()), 0);
    EXPECT_EQ(install().out, "SUCCEEDED: Installed in the browser at " + m_browser);
    EXPECT_TRUE(fileExists(kept)) << "NSS made the module list where the user's link leads";
    EXPECT_TRUE(listsOurModule());
}
