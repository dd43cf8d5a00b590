/*
 * Tests the parsing and writing of NSS pkcs11.txt module records, the case-folding order of their
 * keys, and adding and removing the library's record in a real file. The file-level tests check
 * which records count as the module, that other records survive byte for byte, and that permission
 * bits and symbolic links are kept. They also check that oversized or malformed files are refused
 * and that a failed write leaves the old file whole with no temporary file behind. The last test
 * checks that modutil reads the result and can delete the record itself.
 */
#include "firefox-helper/Pkcs11Record.h"
#include "firefox-helper/ModuleNames.h"
#include "firefox-helper/Pkcs11File.h"
#include "tests/firefox-helper/HelperTestSupport.h"
#include "tests/support/Unprivileged.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ffhelper;
using namespace ffhelpertest;

namespace {

// As qelvfirefox names it: by its path in the system directory.
const std::string Module = "/usr/lib/keystead/libbrondelp11.so";
// The exact bytes AddModuleRecord appends, including the empty line that ends a record, so whole
// files can be compared.
const std::string Added = "library=/usr/lib/keystead/libbrondelp11.so\nname=Tarnwick PKCS #11 Library\n\n";

// Lists a folder's names without "." and "..". The tests expect exactly one entry, the record
// file, to show that no temporary file was left beside it.
std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

TEST(CaseInsensitiveLess, FoldsAsciiLettersOnlyAndComparesBytesUnsigned)
{
    // Two keys are equivalent when neither is less than the other, which is how "Library" and
    // "library" count as the same key.
    const CaseInsensitiveLess less;
    EXPECT_FALSE(less("Library", "library"));
    EXPECT_FALSE(less("library", "LIBRARY"));
    EXPECT_TRUE(less("NSS", "parameters"));     // "nss" < "parameters"
    EXPECT_TRUE(less("lib", "library"));        // a prefix comes first
    EXPECT_TRUE(less("z", "\xC3\xA9"));         // 0xC3 above every ASCII byte
    EXPECT_TRUE(less("\xC3\xA9", "\xC3\xA9x")); // no folding outside A-Z
    EXPECT_TRUE(less("[", "A"));                // 'A' folds to 'a', above '['
    EXPECT_FALSE(less("Z", "["));               // 'Z' folds to 'z', above '['
}

TEST(Pkcs11Record, ValuesAreFoundByKeyInAnyCaseAndSetInTheKeysLastLine)
{
    // Two lines spell the key in different cases. The value comes from the last of them, with
    // blanks trimmed, so "  two  " yields "two".
    Pkcs11Record record{{"Library = one", "name=n", "LIBRARY=  two  "}};
    std::string value = "unchanged";
    EXPECT_TRUE(GetRecordValue(record, "library", value));
    EXPECT_EQ(value, "two");
    value = "unchanged";
    // An absent key returns false and leaves the out-parameter as it was.
    EXPECT_FALSE(GetRecordValue(record, "parameters", value));
    EXPECT_EQ(value, "unchanged");

    // Setting an existing key rewrites only its last line and keeps that line's spelling, giving
    // "LIBRARY=three". An absent key such as "NSS" gets a new line at the end.
    SetRecordValue(record, "library", "three");
    SetRecordValue(record, "NSS", "flags");
    EXPECT_EQ(record.lines, (std::vector<std::string>{"Library = one", "name=n", "LIBRARY=three", "NSS=flags"}));
}

TEST(Pkcs11Record, TrimRemovesOnlyTheGivenCharactersAtTheEnds)
{
    EXPECT_EQ(Trim(" \t a b \r\n", " \t\r\n"), "a b");
    EXPECT_EQ(Trim(" \t\r\n", " \t\r\n"), "");
    EXPECT_EQ(Trim("", " "), "");
    // TrimRight leaves the leading "\r\n" alone; only the trailing "\r\n\r" goes.
    EXPECT_EQ(TrimRight("\r\na\r\n\r", "\r\n"), "\r\na");
    EXPECT_EQ(TrimRight("\r\n", "\r\n"), "");
}

// Text read and written straight back: what a rewrite does to a file. Every record comes back as it
// was read; only CR LF line ends become LF and a last record gets its empty line.
TEST(Pkcs11Record, RewriteTable)
{
    struct Case
    {
        const char* name;
        std::string in;
        bool ok;
        std::string out;
    };
    // A line of blanks is not an empty line and fails the parse, like a line without "=". A record
    // left unterminated at the end of the text gets "\n\n" on output, so "b=2\nc=3" becomes
    // "b=2\nc=3\n\n".
    const Case cases[] = {
        {"empty", "", true, ""},
        {"key order kept", "library=l\nname=n\nparameters=p\nNSS=s\n\n", true,
         "library=l\nname=n\nparameters=p\nNSS=s\n\n"},
        {"value with equals signs", "a=b=c\n\n", true, "a=b=c\n\n"},
        {"blanks kept", "  key \t=  va lue \t\n\n", true, "  key \t=  va lue \t\n\n"},
        {"leading equals sign is the empty key", "=v\n\n", true, "=v\n\n"},
        {"blanks-only line fails", "a=b\n   \n\n", false, ""},
        {"line without equals sign fails", "a=b\nword\n\n", false, ""},
        {"two empty lines survive", "a=1\n\n\nb=2\n\n", true, "a=1\n\n\nb=2\n\n"},
        {"leading empty line is an empty record", "\na=1\n\n", true, "\na=1\n\n"},
        {"last record without empty line kept", "a=1\n\nb=2", true, "a=1\n\nb=2\n\n"},
        {"last record without line end kept", "b=2\nc=3", true, "b=2\nc=3\n\n"},
        {"CR LF becomes LF", "b=2\r\nc=3\r\n\r\n", true, "b=2\nc=3\n\n"},
        {"keys differing in case both kept", "Key=1\nKEY=2\nkey=1\n\n", true, "Key=1\nKEY=2\nkey=1\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.in);
        Pkcs11RecordList records;
        // ASSERT ends the whole test at the first case whose parse result differs. The output is
        // only compared for texts that parsed.
        ASSERT_EQ(ParsePkcs11Records(in, records), c.ok);
        if (c.ok) {
            EXPECT_EQ(FormatPkcs11Records(records), c.out);
        }
    }
}

// Install and removal on a file: result, and the file's bytes afterwards.
TEST(Pkcs11File, InstallAndUninstallTable)
{
    enum Operation
    {
        Install,
        Uninstall,
    };
    struct Case
    {
        const char* name;
        Operation operation;
        std::string before;
        bool result;
        std::string after;
    };
    // CR LF line ends show whether the file was rewritten (a rewrite ends lines with LF).
    const std::string fullPath = "Library = /opt/x/libbrondelp11.so \r\nname = other\r\n\r\n";
    const std::string bareName = "library=libbrondelp11.so\r\nname=bare\r\n\r\n";
    const std::string upperCase = "library=LIBBRONDELP11.SO\nname=upper\n\n";
    const std::string nameOnly = "library=other.so\nname=libbrondelp11.so\n\n";
    const std::string backup = "library=/opt/x/libbrondelp11.so.bak\nname=backup\n\n";
    const std::string prefixed = "library=/opt/x/old-libbrondelp11.so\nname=prefixed\n\n";
    const std::string folderNamed = "library=/opt/libbrondelp11.so/other.so\nname=folder\n\n";
    // As NSS writes it, with its keys in its own order, and a hand-edited record.
    const std::string internal = "library=\nname=NSS Internal PKCS #11 Module\nparameters=configdir='sql:/p' "
                                 "certPrefix='' keyPrefix=''\nNSS=Flags=internal,critical trustOrder=75\n\n";
    const std::string edited = "NAME = x \nname=y\nLibrary=/usr/lib/other.so\n\n";
    // The cases show the matching rule. A record is the module when its library value, trimmed,
    // has the file name libbrondelp11.so exactly, in any folder or none. Case, suffix and prefix
    // variants, the file name under "name", and the name used as a folder all count as other
    // modules. Install on a match leaves the bytes untouched, CR LF included. Uninstall always
    // rewrites, even without a match.
    const Case cases[] = {
        {"empty file, install", Install, "", true, Added},
        {"full path in another folder counts as installed", Install, fullPath, true, fullPath},
        {"full path in another folder is removed", Uninstall, fullPath, true, ""},
        {"bare file name counts as installed", Install, bareName, true, bareName},
        {"bare file name is removed", Uninstall, bareName, true, ""},
        {"upper-case file name is another module", Install, upperCase, true, upperCase + Added},
        {"upper-case file name stays", Uninstall, upperCase + Added, true, upperCase},
        {"file name under name only", Install, nameOnly, true, nameOnly + Added},
        {"file name under name only stays", Uninstall, nameOnly, true, nameOnly},
        {"backup file is another module", Install, backup, true, backup + Added},
        {"backup file stays", Uninstall, backup + Added, true, backup},
        {"longer file name is another module", Install, prefixed, true, prefixed + Added},
        {"longer file name stays", Uninstall, Added + prefixed, true, prefixed},
        {"module's name as a folder is another module", Uninstall, folderNamed, true, folderNamed},
        {"other records written back as read", Install, internal + edited, true, internal + edited + Added},
        {"other records kept as read on removal", Uninstall, internal + Added + edited, true, internal + edited},
        {"last record without empty line", Install, "a=1\nb=2", true, "a=1\nb=2\n\n" + Added},
        {"last record without empty line removed", Uninstall, "a=1\n\nlibrary=libbrondelp11.so", true,
         "a=1\n\n"},
        {"uninstall without match rewrites with LF", Uninstall, "name = x\r\nlibrary=y\r\n\r\n", true,
         "name = x\nlibrary=y\n\n"},
        {"every matching record removed", Uninstall, Added + "a=1\n\n" + bareName, true, "a=1\n\n"},
        {"malformed file untouched by install", Install, "junk\n", false, "junk\n"},
        {"malformed file untouched by uninstall", Uninstall, Added + "junk\n", false, Added + "junk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the single-entry count covers only that case's write.
        TemporaryFolder folder;
        const std::string path = folder.path() + "/pkcs11.txt";
        writeFile(path, c.before);
        const bool result =
            c.operation == Install ? AddModuleRecord(path, Module) : RemoveModuleRecords(path, Module);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(folderEntries(folder.path()).size(), 1u) << "a temporary file was left behind";
    }
}

// A missing file makes every operation fail; none of them creates the file.
TEST(Pkcs11File, MissingFileIsNeitherReadNorCreated)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/pkcs11.txt";
    Pkcs11RecordList records;
    EXPECT_FALSE(ReadPkcs11Records(path, records));
    EXPECT_FALSE(AddModuleRecord(path, Module));
    EXPECT_FALSE(RemoveModuleRecords(path, Module));
    EXPECT_FALSE(fileExists(path));
}

TEST(Pkcs11File, RewriteKeepsThePermissionBits)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/pkcs11.txt";
    writeFile(path, "");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so the check
    // shows the mode was copied rather than defaulted.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(AddModuleRecord(path, Module));
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits from st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A record file that is a link to one kept elsewhere: the file it leads to is replaced, beside
// itself, and the link stays as it was.
TEST(Pkcs11File, LinkedFileIsRewrittenInPlaceOfItsTarget)
{
    TemporaryFolder folder;
    makeFolders(folder.path() + "/profile");
    makeFolders(folder.path() + "/shared");
    const std::string target = folder.path() + "/shared/pkcs11.txt";
    const std::string link = folder.path() + "/profile/pkcs11.txt";
    writeFile(target, "library=other.so\n\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The relative target is resolved from the link's own folder, "profile", and leads to
    // shared/pkcs11.txt.
    ASSERT_EQ(::symlink("../shared/pkcs11.txt", link.c_str()), 0);

    ASSERT_TRUE(AddModuleRecord(link, Module));
    struct stat info = {};
    // lstat examines the link itself, while stat at 683 follows it to the target.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    char leadsTo[256] = {};
    // readlink writes no terminating NUL and returns the byte count, so the string is built from
    // that count.
    EXPECT_EQ(std::string(leadsTo, ::readlink(link.c_str(), leadsTo, sizeof leadsTo - 1)), "../shared/pkcs11.txt");
    EXPECT_EQ(readFile(target), "library=other.so\n\n" + Added);
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    ASSERT_TRUE(RemoveModuleRecords(link, Module));
    EXPECT_EQ(readFile(target), "library=other.so\n\n");
    // Both folders are counted, because the replacement is made beside the target and nothing may
    // be left beside the link either.
    EXPECT_EQ(folderEntries(folder.path() + "/profile").size(), 1u) << "a temporary file was left behind";
    EXPECT_EQ(folderEntries(folder.path() + "/shared").size(), 1u) << "a temporary file was left behind";

    // A link that leads nowhere is neither read nor written.
    ASSERT_EQ(::unlink(target.c_str()), 0);
    // Once the target is gone, the link leads nowhere, so the add fails and the target is not
    // created through it.
    EXPECT_FALSE(AddModuleRecord(link, Module));
    EXPECT_FALSE(fileExists(target));
}

TEST(Pkcs11File, FileLargerThanARecordFileCouldBeIsRefused)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/pkcs11.txt";
    // Each line is 11 + 1000 + 1 = 1012 bytes. The loop stops at 1036 lines, 1,048,432 bytes,
    // because one more line would make 1,049,444, which exceeds 1,048,576.
    const std::string line = "parameters=" + std::string(1000, 'p') + "\n";
    std::string big;
    while (big.size() + line.size() <= (1u << 20))
        big += line;
    writeFile(path, big);
    Pkcs11RecordList records;
    EXPECT_TRUE(ReadPkcs11Records(path, records)) << "1 MiB is still read";

    writeFile(path, big + line);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadPkcs11Records(path, records));
    // The refusal is reported on stderr, and the text is compared in full.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qelvfirefox: " + path + ": larger than 1 MiB, not read\n");
    EXPECT_FALSE(AddModuleRecord(path, Module));
    EXPECT_FALSE(RemoveModuleRecords(path, Module));
    EXPECT_EQ(readFile(path), big + line);
}

// A write that fails part-way (here: the file-size limit, which holds even for root) must leave the
// old file whole and report failure with the system's reason.
TEST(Pkcs11File, FailedRewriteKeepsTheOldFileAndFails)
{
    TemporaryFolder folder;
    const std::string path = folder.path() + "/pkcs11.txt";
    // The record comes to 9 + 34 + 11 + 200 + 2 = 256 bytes. Rewriting it therefore exceeds the
    // 64-byte limit set in the child, while the parent has already written it before the limit
    // applies.
    const std::string before =
        "library=\nname=NSS Internal PKCS #11 Module\nparameters=" + std::string(200, 'p') + "\n\n";
    writeFile(path, before);

    // The limit is set only in a forked child, so the test process itself keeps writing without
    // it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failure;
        if (AddModuleRecord(path, Module, &failure))
            ::_exit(0);
        ::_exit(failure == "cannot write " + path + ": File too large" ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: written, 2: another reason";
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(folderEntries(folder.path()).size(), 1u) << "a temporary file was left behind";
}

// Another user's link in a shared sticky folder is not written through: a refused write, with the
// reason, like one the file system refuses.
TEST(Pkcs11File, AnotherUsersLinkInASharedFolderIsARefusedWrite)
{
    // Giving a link to another user with lchown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need the right to give files away";
    TemporaryFolder folder;
    const std::string shared = folder.path() + "/shared";
    makeFolders(shared);
    // Mode 01777 makes the folder writable by everyone and sticky.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = folder.path() + "/victim.txt";
    writeFile(victim, "the victim's");
    const std::string planted = shared + "/pkcs11.txt";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), KeysteadTest::Unprivileged::user(), KeysteadTest::Unprivileged::group()), 0);

    std::string failure;
    // Writing an empty record list would have changed the victim's contents, so its unchanged text
    // shows that nothing was written through the link.
    EXPECT_FALSE(WritePkcs11Records(planted, {}, &failure));
    EXPECT_EQ(failure, "cannot write " + planted + ": Permission denied");
    EXPECT_EQ(readFile(victim), "the victim's");
}

// NSS reads what we write, and its own removal of our module afterwards keeps every other record.
TEST(Pkcs11File, NssReadsTheRewrittenFileAndItsDeleteKeepsTheInternalModule)
{
    TemporaryFolder folder;
    const std::string profile = folder.path() + "/profile";
    if (!makeNssProfile(profile))
        GTEST_SKIP() << "certutil is not available";
    const std::string path = profile + "/pkcs11.txt";
    // The library need not exist, because -rawlist loads no module.
    const std::string module = "/nonexistent/libbrondelp11.so";

    ASSERT_TRUE(AddModuleRecord(path, module));
    // No carriage return may remain in the file that NSS is to read.
    EXPECT_EQ(readFile(path).find('\r'), std::string::npos);
    const std::string listed = rawListModules(profile);
    EXPECT_EQ(occurrences(listed, "name=\"Tarnwick PKCS #11 Library\""), 1) << listed;
    EXPECT_EQ(occurrences(listed, "library=\"" + module + "\""), 1) << listed;
    EXPECT_EQ(occurrences(listed, "NSS Internal PKCS #11 Module"), 1) << listed;

    const auto deleted =
        runProcess({"modutil", "-force", "-delete", ModuleDisplayName, "-dbdir", "sql:" + profile});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    const std::string after = rawListModules(profile);
    EXPECT_EQ(occurrences(after, "Tarnwick"), 0) << after;
    EXPECT_EQ(occurrences(after, "NSS Internal PKCS #11 Module"), 1) << after;
}
