/*
 * Checks the registry calls of winreg_compat against hive files kept as text exports in a fresh
 * temporary folder per test. The helpers wrap create, open, set, query and enumerate calls, and
 * return a null handle or an empty string on failure. Tests then judge both the returned statuses
 * and the hive file's exact text. The fixture routes every diagnostic into a vector that is
 * cleared before each test, so a test can count how often a damaged or refused hive was reported.
 * Transactions, forked writers, kill points and small file systems cover commits, concurrent
 * writers and full disks.
 */
#include "platform/registry/WinReg.h"

#include "RegistryTestSupport.h"
#include "tests/support/KillPoints.h"
#include "tests/support/SmallFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace winreg_compat;

namespace {

// Each char becomes one char16_t of the same value, so only ASCII names arrive unchanged; the
// generated names here are all ASCII.
std::u16string u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The status is dropped and any failure gives nullptr; tests that must see the exact status call
// RegCreateKeyExW directly. `disposition` is passed through so a caller can tell a new key from an
// existing one.
HKEY createKey(HKEY parent, const std::u16string& path, REGSAM access = KEY_WRITE,
               DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                        nullptr, &key, disposition);
    return status == ERROR_SUCCESS ? key : nullptr;
}

// Same pattern as createKey: nullptr stands for any failure, and KEY_READ is the default right.
HKEY openKey(HKEY parent, const std::u16string& path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    return RegOpenKeyExW(parent, path.c_str(), 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The string's bytes go in as they are, with their exact size, so the caller decides whether a
// text carries its terminating NUL (see utf16Bytes' withNul).
LONG setBytes(HKEY key, const std::u16string& name, DWORD type, const std::string& data)
{
    return RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

// The value's bytes read with a buffer of exactly the reported size; status in `status`.
std::string queryBytes(HKEY key, const std::u16string& name, DWORD* type = nullptr, LONG* status = nullptr)
{
    // First query with no buffer asks only for the size the value needs.
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    // The buffer gets exactly the reported size, so the second query never sees a larger buffer
    // than the value needs.
    std::string data(size, '\0');
    if (result == ERROR_SUCCESS) {
        // Second query fills the buffer and sets `size` to the bytes written; for "abc" stored
        // with its NUL that is 8.
        result =
            RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
        // The resize keeps the result at the written length if the second query reports fewer
        // bytes than the first.
        data.resize(size);
    }
    if (status) {
        *status = result;
    }
    // An empty result means either an empty value or a failure; callers that must tell them apart
    // pass `status`.
    return result == ERROR_SUCCESS ? data : std::string();
}

// Enumerates from index 0 and stops at the first status that is not ERROR_SUCCESS, so any error,
// not only ERROR_NO_MORE_ITEMS, quietly ends the list.
std::vector<std::u16string> subkeys(HKEY key)
{
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // 256 WCHARs per name; a longer name fails with ERROR_MORE_DATA and so ends the list
        // early.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return names;
        }
        // On success `length` excludes the terminator, so the name is built from exactly `length`
        // units.
        names.emplace_back(name, length);
    }
}

// Returns the child's exit code, or -1 if the wait fails or the child did not exit normally (for
// example, it was killed by a signal), so a crashed child never passes as exit code 0.
int waitForChild(pid_t pid)
{
    int status = 0;
    // waitpid must return the same pid; an interrupted or failed wait counts as failure rather
    // than reading an unset status.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Global because the diagnostic handler is a plain function pointer with no context argument.
std::vector<std::string> diagnostics;
void collectDiagnostic(const std::string& message)
{
    diagnostics.push_back(message);
}

// Each test gets its own TemporaryRegistry member, constructed before SetUp, so
// KEYSTEAD_REGISTRY_DIR already points at an empty folder when the first registry call runs.
class WinRegTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared first so counts such as "reported once" cover only the current test.
        diagnostics.clear();
        setDiagnosticHandler(&collectDiagnostic);
    }
    // Unhooked after each test so no later code writes into the vector.
    void TearDown() override { setDiagnosticHandler(nullptr); }

    TemporaryRegistry registry;
};

} // namespace

// The whole table is built in one braced initializer, whose elements are evaluated left to right,
// so each call runs in the listed order and later calls see the effects of earlier ones.
TEST_F(WinRegTest, StatusCodes)
{
    // "Tarnwick" plus its NUL is 9 UTF-16 units, 18 bytes, the size the small-buffer case must
    // report.
    HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brondel\\Tarnwick\\2.0");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(setBytes(key, u"Name", REG_SZ, utf16Bytes(u"Tarnwick")), ERROR_SUCCESS);
    // This gives the key exactly one subkey, "Cards", so index 1 is past the end and index 0 needs
    // 6 WCHARs with its terminator.
    ASSERT_NE(createKey(key, u"Cards\\Model 1234"), nullptr);
    // Opened with the default KEY_READ only, for the access-denied cases.
    HKEY readOnly = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brondel\\Tarnwick\\2.0");
    ASSERT_NE(readOnly, nullptr);
    // Opened and closed at once so that `closed` holds a handle value that is no longer valid.
    HKEY closed = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);

    // 4 bytes against the 18 the value needs.
    BYTE small[4];
    DWORD smallSize = sizeof small;
    // 5 WCHARs hold "Cards" but not its terminator, so the enumeration must fail with
    // ERROR_MORE_DATA.
    WCHAR shortName[5];
    DWORD shortLength = 5;
    WCHAR longName[64];
    DWORD longLength = 64;
    // Starts as a non-null value so the test can see that the failing calls that receive &result
    // clear it.
    HKEY result = reinterpret_cast<HKEY>(1);
    const struct
    {
        const char* what;
        LONG status;
        LONG expected;
    } cases[] = {
        {"open of a missing key",
         RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_READ, &result), ERROR_FILE_NOT_FOUND},
        {"open of a missing hive file", RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &result),
         ERROR_FILE_NOT_FOUND},
        {"query of a missing value", RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, nullptr),
         ERROR_FILE_NOT_FOUND},
        {"query through a closed handle",
         RegQueryValueExW(closed, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE},
        {"open below a closed handle", RegOpenKeyExW(closed, u"Brondel", 0, KEY_READ, &result),
         ERROR_INVALID_HANDLE},
        {"close of a closed handle", RegCloseKey(closed), ERROR_INVALID_HANDLE},
        {"close of a predefined root", RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS},
        {"buffer too small", RegQueryValueExW(key, u"Name", nullptr, nullptr, small, &smallSize),
         ERROR_MORE_DATA},
        {"enumeration past the end",
         RegEnumKeyExW(key, 1, longName, &longLength, nullptr, nullptr, nullptr, nullptr),
         ERROR_NO_MORE_ITEMS},
        {"name buffer too small",
         RegEnumKeyExW(key, 0, shortName, &shortLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA},
        {"set through a read-only handle", setBytes(readOnly, u"Name", REG_SZ, utf16Bytes(u"x")),
         ERROR_ACCESS_DENIED},
        {"create below a read-only handle",
         RegCreateKeyExW(readOnly, u"New", 0, nullptr, 0, KEY_WRITE, nullptr, &result, nullptr),
         ERROR_ACCESS_DENIED},
        {"line break in a key name",
         RegCreateKeyExW(key, u"Bad\nName", 0, nullptr, 0, KEY_WRITE, nullptr, &result, nullptr),
         ERROR_INVALID_PARAMETER},
        {"line break in a value name", setBytes(key, u"Bad\rName", REG_SZ, utf16Bytes(u"x")),
         ERROR_INVALID_PARAMETER},
        {"no result slot", RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, nullptr),
         ERROR_INVALID_PARAMETER},
    };
    // Only compares the statuses already recorded; no registry call runs here.
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
    // 18 = ("Tarnwick" 8 units + NUL) × 2 bytes.
    EXPECT_EQ(smallSize, 18u) << "the needed size is reported";
    EXPECT_EQ(shortLength, 5u) << "a name that does not fit leaves the length alone";
    EXPECT_EQ(result, nullptr) << "a failed call clears the result";
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A key with a subkey cannot be deleted, an empty or null name is rejected, and handles already
// open on a deleted key fail afterwards.
TEST_F(WinRegTest, DeleteRemovesAKeyWithItsValuesButNoKeyWithSubkeys)
{
    HKEY parent = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brondel\\Cards");
    ASSERT_NE(parent, nullptr);
    HKEY card = createKey(parent, u"Card 1");
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(setBytes(card, u"Name", REG_SZ, utf16Bytes(u"Card 1")), ERROR_SUCCESS);
    ASSERT_NE(createKey(parent, u"Card 2\\Inner"), nullptr);

    // "Card 2" still has "Inner" below it, so the delete is refused rather than removing a whole
    // subtree.
    EXPECT_EQ(RegDeleteKeyExW(parent, u"Card 2", KEY_WOW64_32KEY, 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyExW(parent, u"Missing", KEY_WOW64_32KEY, 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyExW(parent, u"", KEY_WOW64_32KEY, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyExW(parent, nullptr, KEY_WOW64_32KEY, 0), ERROR_INVALID_PARAMETER);
    // Names ignore case, and the 32-bit view's alias reaches the same key.
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, u"software\\Wow6432Node\\Brondel\\Cards\\CARD 1",
                              KEY_WOW64_32KEY, 0),
              ERROR_SUCCESS);
    // Only "Card 2" is left after "Card 1" is deleted through the aliased, differently cased path.
    EXPECT_EQ(subkeys(parent), (std::vector<std::u16string>{u"Card 2"}));
    // The handle stays open but its key is gone: reads and writes through it give
    // ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegQueryValueExW(card, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(setBytes(card, u"Name", REG_SZ, utf16Bytes(u"again")), ERROR_KEY_DELETED);
    EXPECT_EQ(openKey(parent, u"Card 1"), nullptr);
    RegCloseKey(card);
    RegCloseKey(parent);
    // The delete reached the hive file; no trace of the key's name is left in it.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()).find("Card 1"), std::string::npos);
}

// Sizes report the stored bytes exactly: no terminator is added for a text stored without one, and
// a short buffer gets the needed size back.
TEST_F(WinRegTest, QueriesFollowTheSizeConventions)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(setBytes(key, u"Counted", REG_SZ, utf16Bytes(u"abc")), ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, u"Uncounted", REG_SZ, utf16Bytes(u"abc", false)), ERROR_SUCCESS);
    ASSERT_EQ(setBytes(key, u"Empty", REG_BINARY, ""), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Counted", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "abc" with its NUL: 4 units × 2 bytes = 8.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(RegQueryValueExW(key, u"Uncounted", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The same text stored without a NUL reports 6; the query adds no terminator.
    EXPECT_EQ(size, 6u);

    BYTE buffer[16] = {};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key, u"Counted", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), utf16Bytes(u"abc"));

    // One byte short of the 8 needed.
    size = 7;
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Counted", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the needed size and the type are still filled in.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, REG_SZ);

    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    // An empty binary value succeeds with size 0.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, REG_BINARY);
    RegCloseKey(key);
}

// Lookups ignore case but the stored name keeps its first spelling.
TEST_F(WinRegTest, NamesIgnoreCaseAndKeepIt)
{
    DWORD disposition = 0;
    HKEY key = createKey(HKEY_LOCAL_MACHINE, u"Software\\Brondel\\Cards\\Model a", KEY_WRITE, &disposition);
    ASSERT_NE(key, nullptr);
    // The first create of the path reports REG_CREATED_NEW_KEY.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(setBytes(key, u"Mask", REG_BINARY, "\xff\xff"), ERROR_SUCCESS);
    // "MASK" matches "Mask" without regard to case, so this replaces its data; the name keeps its
    // first spelling, as the file check below shows.
    ASSERT_EQ(setBytes(key, u"MASK", REG_BINARY, "\x0f"), ERROR_SUCCESS);
    RegCloseKey(key);

    // The same path in other case opens the existing key.
    HKEY again = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRONDEL\\cards\\MODEL A", KEY_WRITE, &disposition);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(again);

    HKEY read = openKey(HKEY_LOCAL_MACHINE, u"sOfTwArE\\brondel\\CARDS\\model A");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(queryBytes(read, u"mask"), "\x0f");
    RegCloseKey(read);

    HKEY cards = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\BRONDEL\\CARDS");
    ASSERT_NE(cards, nullptr);
    // Enumeration gives the spelling the key was created with.
    EXPECT_EQ(subkeys(cards), std::vector<std::u16string>{u"Model a"});
    RegCloseKey(cards);
    // The exported section keeps "Software" as first written, and the value keeps the name "Mask"
    // with the later data 0f.
    EXPECT_NE(TemporaryRegistry::read(registry.machineFile())
                  .find("[HKEY_LOCAL_MACHINE\\Software\\Brondel\\Cards\\Model a]\n\"Mask\"=hex:0f\n"),
              std::string::npos);
}

TEST_F(WinRegTest, EnumerationIsSortedWithoutCase)
{
    // Names in mixed case so that case-insensitive order differs from byte order: 'G' sorts before
    // 'b' by bytes, but "beta" comes before "Gamma" here.
    for (const char16_t* name : {u"zeta", u"Alpha", u"beta", u"Gamma", u"alpha2"}) {
        HKEY key = createKey(HKEY_LOCAL_MACHINE, std::u16string(u"SOFTWARE\\List\\") + name);
        ASSERT_NE(key, nullptr);
        RegCloseKey(key);
    }
    HKEY list = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\List");
    ASSERT_NE(list, nullptr);
    // "Alpha" precedes "alpha2" because it is its prefix once case is ignored.
    EXPECT_EQ(subkeys(list), (std::vector<std::u16string>{u"Alpha", u"alpha2", u"beta", u"Gamma", u"zeta"}));

    // 6 WCHARs hold "Alpha" and its terminator exactly.
    WCHAR name[6];
    DWORD length = 6;
    EXPECT_EQ(RegEnumKeyExW(list, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 5u) << "the length excludes the terminator";
    EXPECT_EQ(std::u16string(name), u"Alpha");
    RegCloseKey(list);
}

// Under the machine hive, "SOFTWARE\Wow6432Node\..." and "SOFTWARE\..." name one key, whether it
// is reached from the root or relative to SOFTWARE.
TEST_F(WinRegTest, Wow6432NodeNamesTheSameMachineKey)
{
    HKEY plain =
        createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brondel\\Tarnwick\\2.0", KEY_WRITE | KEY_WOW64_32KEY);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(setBytes(plain, u"ProductName", REG_SZ, utf16Bytes(u"Tarnwick")), ERROR_SUCCESS);
    RegCloseKey(plain);

    DWORD disposition = 0;
    // The aliased path opens the key created through the plain path, so the disposition is
    // REG_OPENED_EXISTING_KEY.
    HKEY aliased = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0",
                             KEY_WRITE | KEY_WOW64_32KEY, &disposition);
    ASSERT_NE(aliased, nullptr);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(setBytes(aliased, u"ProductVersion", REG_SZ, utf16Bytes(u"2.0.1")), ERROR_SUCCESS);
    RegCloseKey(aliased);

    HKEY software = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ | KEY_WOW64_32KEY);
    ASSERT_NE(software, nullptr);
    // The alias also works relative to an open SOFTWARE handle and in lower case.
    HKEY relative = openKey(software, u"wow6432node\\Brondel\\Tarnwick\\2.0", KEY_READ | KEY_WOW64_32KEY);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(queryBytes(relative, u"ProductName"), utf16Bytes(u"Tarnwick"));
    EXPECT_EQ(queryBytes(relative, u"ProductVersion"), utf16Bytes(u"2.0.1"));
    // Enumeration under SOFTWARE shows no Wow6432Node entry, so the alias is resolved in lookups
    // and never stored as a key.
    EXPECT_EQ(subkeys(software), std::vector<std::u16string>{u"Brondel"}) << "no separate Wow6432Node key";
    RegCloseKey(relative);
    RegCloseKey(software);

    // The current user's hive has no such alias, as on Windows.
    HKEY user = createKey(HKEY_CURRENT_USER, u"SOFTWARE\\Wow6432Node\\X");
    ASSERT_NE(user, nullptr);
    RegCloseKey(user);
    // In the user hive "Wow6432Node" is an ordinary key name, so SOFTWARE\X was never created.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"SOFTWARE\\X"), nullptr);
}

TEST_F(WinRegTest, CurrentUserRootIsTheCurrentUserHive)
{
    HKEY root = nullptr;
    // Unlike the predefined HKEY_CURRENT_USER, this handle is a real one: the first close succeeds
    // and the second is refused.
    ASSERT_EQ(RegOpenCurrentUser(KEY_WRITE | KEY_WOW64_32KEY, &root), ERROR_SUCCESS);
    HKEY key = createKey(root, u"Software\\Keystead");
    ASSERT_NE(key, nullptr);
    // REG_DWORD data as 4 little-endian bytes holding 7.
    ASSERT_EQ(setBytes(key, u"V", REG_DWORD, std::string("\x07\0\0\0", 4)), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(root), ERROR_INVALID_HANDLE);

    HKEY read = openKey(HKEY_CURRENT_USER, u"Software\\Keystead");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(queryBytes(read, u"V"), std::string("\x07\0\0\0", 4));
    RegCloseKey(read);
    // The value went to the user hive only; the machine hive has no such key.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"Software\\Keystead"), nullptr);
}

TEST_F(WinRegTest, ValuesPersistAcrossProcesses)
{
    // The child writes through its own calls and ends with _exit, which runs no atexit handlers or
    // static destructors in the forked copy.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
        const bool ok = key && setBytes(key, u"FromChild", REG_SZ, utf16Bytes(u"child")) == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    // Anything other than exit code 0 (failed write, signal, failed wait) stops the test before
    // the parent reads.
    ASSERT_EQ(waitForChild(writer), 0);

    // A handle opened before another process writes sees the new value.
    HKEY key = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", KEY_READ | KEY_SET_VALUE);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(queryBytes(key, u"FromChild"), utf16Bytes(u"child"));
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        HKEY child = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", KEY_SET_VALUE);
        const bool ok = child && setBytes(child, u"Later", REG_BINARY, "\x01") == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_EQ(waitForChild(second), 0);
    // The second child's value is seen through the handle opened before it was written, and the
    // first value is still there beside it.
    EXPECT_EQ(queryBytes(key, u"Later"), "\x01");
    EXPECT_EQ(queryBytes(key, u"FromChild"), utf16Bytes(u"child"));
    RegCloseKey(key);
}

// Two processes write at once; no value may be lost when each one rewrites the hive.
TEST_F(WinRegTest, TwoWritingProcessesKeepEveryValue)
{
    constexpr int Writers = 2;
    constexpr int ValuesPerWriter = 40;
    int start[2];
    // The pipe is a start gate: each child blocks on its read end until the parent closes both
    // ends, so the writers start together.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < Writers; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char go = 0;
            (void)::read(start[0], &go, 1); // returns when the parent closes its end
            int failures = 0;
            for (int i = 0; i < ValuesPerWriter; ++i) {
                const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
                // The key is reopened for each value, so every write goes through a fresh open of
                // the shared hive.
                HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race");
                if (!key || setBytes(key, u16(name), REG_SZ, utf16Bytes(u16(name))) != ERROR_SUCCESS) {
                    ++failures;
                }
                RegCloseKey(key);
                // i = 0, 10, 20, 30 adds 4 subkeys per writer: 8 in all, which is Writers ×
                // ValuesPerWriter / 10.
                if (i % 10 == 0) {
                    HKEY sub = createKey(HKEY_LOCAL_MACHINE, u16("SOFTWARE\\Race\\" + name));
                    failures += sub ? 0 : 1;
                    RegCloseKey(sub);
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        EXPECT_EQ(waitForChild(pid), 0);
    }

    HKEY race = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Race");
    ASSERT_NE(race, nullptr);
    int found = 0;
    for (int writer = 0; writer < Writers; ++writer) {
        for (int i = 0; i < ValuesPerWriter; ++i) {
            const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
            // The value must hold its own name, so a value taken from another writer's record
            // would not count.
            found += queryBytes(race, u16(name)) == utf16Bytes(u16(name)) ? 1 : 0;
        }
    }
    // All 80 values survive, so neither writer's rewrite dropped the other's changes.
    EXPECT_EQ(found, Writers * ValuesPerWriter);
    EXPECT_EQ(subkeys(race).size(), static_cast<size_t>(Writers * ValuesPerWriter / 10));
    RegCloseKey(race);
    // The diagnostics here are only the parent's; none means the parent's reads never found the
    // hive damaged.
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(WinRegTest, AHiveThatCannotBeWrittenDeniesCreateAndSet)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(setBytes(key, u"V", REG_SZ, utf16Bytes(u"before")), ERROR_SUCCESS);

    // A lock that cannot be taken for writing stops every writer, root included.
    ::unlink((registry.machineFile() + ".lock").c_str());
    // A folder at the lock file's name cannot be opened as a lock file by anyone, root included,
    // unlike a file mode.
    ASSERT_EQ(::mkdir((registry.machineFile() + ".lock").c_str(), 0755), 0);
    EXPECT_EQ(setBytes(key, u"V", REG_SZ, utf16Bytes(u"after")), ERROR_ACCESS_DENIED);
    HKEY result = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // Reading does not need the lock.
    EXPECT_EQ(queryBytes(key, u"V"), utf16Bytes(u"before")) << "reading still works";
    ::rmdir((registry.machineFile() + ".lock").c_str());

    // Skipped for root, which can write a file despite its mode bits.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(registry.machineFile().c_str(), 0444), 0);
        EXPECT_EQ(setBytes(key, u"V", REG_SZ, utf16Bytes(u"after")), ERROR_ACCESS_DENIED);
        // Opening an existing key with KEY_WRITE is refused as well, not only creating a new one.
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &result, nullptr),
                  ERROR_ACCESS_DENIED);
        ::chmod(registry.machineFile().c_str(), 0644);
    }
    // With the lock and the mode restored, the same write succeeds, so the refusals left nothing
    // behind.
    EXPECT_EQ(setBytes(key, u"V", REG_SZ, utf16Bytes(u"after")), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(WinRegTest, AMalformedHiveIsReportedReadAndNeverRewritten)
{
    // "hex:zz" on the fourth line is the damage; the diagnostic must name that line.
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"Bad\"=hex:zz\n\"Good\"=dword:00000002\n";
    TemporaryRegistry::write(registry.machineFile(), text);

    // Three rounds of open, query and set must still give one report, as the content stays the
    // same.
    for (int round = 0; round < 3; ++round) {
        HKEY key = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", KEY_READ | KEY_SET_VALUE);
        ASSERT_NE(key, nullptr);
        // Lines after the bad one are still read.
        EXPECT_EQ(queryBytes(key, u"Good"), std::string("\x02\0\0\0", 4));
        LONG status = 0;
        queryBytes(key, u"Bad", nullptr, &status);
        // The bad value is dropped from the parse, so it reads as missing.
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
        // Writes are refused so that a rewrite cannot silently drop the bad line.
        EXPECT_EQ(setBytes(key, u"New", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
        RegCloseKey(key);
    }
    HKEY result = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // The file is byte for byte as written.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()), text);
    ASSERT_EQ(diagnostics.size(), 1u) << "each file content is reported once";
    EXPECT_EQ(diagnostics[0], registry.machineFile() + ":4: bad hex byte");

    // Once mended, the file is writable again.
    TemporaryRegistry::write(registry.machineFile(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n");
    // The new content parses cleanly, so writes are allowed again without any reset.
    HKEY mended = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B");
    EXPECT_NE(mended, nullptr);
    RegCloseKey(mended);
}

// A hive file far larger than any hive is refused with a report naming it, neither read whole nor
// rewritten; one at the limit is read.
TEST_F(WinRegTest, AHiveFileOverTheSizeLimitIsRefusedAndReported)
{
    const std::string head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n";
    // Exactly 16 MiB: head + (16 MiB − head − 1) filler bytes + one newline; 16u << 20 =
    // 16,777,216.
    std::string text = head + std::string((16u << 20) - head.size() - 1, ';') + "\n";
    TemporaryRegistry::write(registry.machineFile(), text);
    HKEY key = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A");
    EXPECT_NE(key, nullptr) << "16 MiB is still read";
    RegCloseKey(key);
    EXPECT_TRUE(diagnostics.empty());

    // Two bytes past the limit.
    text += ";\n";
    TemporaryRegistry::write(registry.machineFile(), text);
    HKEY result = nullptr;
    // Refused as ERROR_ACCESS_DENIED, not ERROR_FILE_NOT_FOUND, so a caller cannot mistake it for
    // an empty hive.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, KEY_READ, &result), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // The oversize file is left as it was.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()).size(), text.size());
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], registry.machineFile() + ": larger than 16 MiB, not read");
}

TEST_F(WinRegTest, HiveLocations)
{
    EXPECT_EQ(hiveFilePath(HKEY_LOCAL_MACHINE), registry.machineFile());
    EXPECT_EQ(hiveFilePath(HKEY_CURRENT_USER), registry.userFile());
    // A handle that is neither root has no hive path and gets an empty string.
    EXPECT_EQ(hiveFilePath(reinterpret_cast<HKEY>(0x1234)), "");

    const std::string config = registry.folder() + "/config";
    ::unsetenv("KEYSTEAD_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string machine = hiveFilePath(HKEY_LOCAL_MACHINE);
    // 41 is the length of "/keystead/registry/HKEY_LOCAL_MACHINE.reg"; only this suffix of the
    // machine path is checked.
    EXPECT_EQ(machine.substr(machine.size() - 41), "/keystead/registry/HKEY_LOCAL_MACHINE.reg");
    // Without KEYSTEAD_REGISTRY_DIR the user hive lies under XDG_CONFIG_HOME.
    EXPECT_EQ(hiveFilePath(HKEY_CURRENT_USER), config + "/keystead/registry/HKEY_CURRENT_USER.reg");

    // The user's hive is private: new folders 0700, a new file 0600.
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Keystead");
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    struct stat info;
    ASSERT_EQ(::stat((config + "/keystead/registry").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(hiveFilePath(HKEY_CURRENT_USER).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // With XDG_CONFIG_HOME unset, the user hive falls back to HOME/.config.
    EXPECT_EQ(hiveFilePath(HKEY_CURRENT_USER),
              "/home/someone/.config/keystead/registry/HKEY_CURRENT_USER.reg");
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("KEYSTEAD_REGISTRY_DIR", registry.folder().c_str(), 1);
}

TEST_F(WinRegTest, MachineHiveFileIsReadableByEveryone)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A");
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    struct stat info;
    ASSERT_EQ(::stat(registry.machineFile().c_str(), &info), 0);
    // A new machine hive is 0644, readable by every user, unlike the user hive's 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A link at the user's hive file's name is replaced by a private hive of its own: the new file takes
// the rights a new user hive gets, never those of the file the link led to, which stays as it was.
TEST_F(WinRegTest, ALinkAtTheUserHivesNameGivesWayToAPrivateFile)
{
    const std::string elsewhere = registry.folder() + "/shared.reg";
    TemporaryRegistry::write(elsewhere, "REGEDIT4\n");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
    // A link at the user hive's name, pointing at a file of mode 0644.
    ASSERT_EQ(::symlink(elsewhere.c_str(), registry.userFile().c_str()), 0);

    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Keystead");
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    struct stat info;
    // lstat examines the name itself, so a regular file here shows the link was replaced, not
    // followed.
    ASSERT_EQ(::lstat(registry.userFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The link's target keeps its content and its 0644 mode.
    EXPECT_EQ(TemporaryRegistry::read(elsewhere), "REGEDIT4\n");
    ASSERT_EQ(::stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A hive file with a key deeper than the registry holds is damaged: reported once, read as an empty
// hive and never rewritten. Keys are created down to that depth and no deeper.
TEST_F(WinRegTest, AHiveDeeperThanTheRegistryHoldsIsDamagedAndNoKeyIsCreatedThatDeep)
{
    std::u16string path512;
    for (int level = 0; level < 512; ++level) {
        // 512 components: "k" followed by 511 "\k".
        path512 += level == 0 ? u"k" : u"\\k";
    }
    HKEY deepest = createKey(HKEY_LOCAL_MACHINE, path512);
    ASSERT_NE(deepest, nullptr) << "512 levels are created";
    HKEY result = nullptr;
    // One level below the deepest key is refused, both relative to its handle and through the full
    // path.
    EXPECT_EQ(RegCreateKeyExW(deepest, u"k", 0, nullptr, 0, KEY_WRITE, nullptr, &result, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path512 + u"\\k").c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &result, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(deepest);
    // A hive holding a 512-level key reads back with no report, so 512 is within the limit.
    EXPECT_NE(openKey(HKEY_LOCAL_MACHINE, path512), nullptr) << "the written hive reads back";
    EXPECT_TRUE(diagnostics.empty());

    // The deep section is on the sixth line; the earlier SOFTWARE\A section must still be ignored.
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"V\"=\"x\"\n\n[HKEY_LOCAL_MACHINE";
    for (int level = 0; level < 20000; ++level) {
        text += "\\k";
    }
    text += "]\n";
    TemporaryRegistry::write(registry.machineFile(), text);
    // The whole hive reads as empty, so even SOFTWARE\A, which came before the deep key, is not
    // found.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A"), nullptr);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // The damaged file is left byte for byte as written.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()), text);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], registry.machineFile() + ":6: key deeper than 512 levels");
}

// Whatever lies at a hive's name and is no regular file is refused at once with a report naming
// it: a FIFO is not waited on, a device not read forever. A link to a hive file is read.
TEST_F(WinRegTest, AHiveThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string hive = registry.folder() + "/hive.reg";
    TemporaryRegistry::write(hive, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n");
    const std::string fifo = registry.folder() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each case puts a link at the machine hive's name; an empty report marks the one case that
    // must open normally.
    const struct
    {
        const char* what;
        std::string target;
        std::string report;
    } cases[] = {
        {"a FIFO", fifo, "a FIFO, not a regular file"},
        {"a link to /dev/zero", "/dev/zero", "a character device, not a regular file"},
        {"a folder", registry.folder(), "a folder, not a file"},
        {"a link to a hive file", hive, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        diagnostics.clear();
        ::unlink(registry.machineFile().c_str());
        ASSERT_EQ(::symlink(c.target.c_str(), registry.machineFile().c_str()), 0);
        HKEY key = nullptr;
        // The refusal must come at once: the open must not block on the FIFO or read the device
        // without end.
        const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, KEY_READ, &key);
        if (c.report.empty()) {
            EXPECT_EQ(status, ERROR_SUCCESS);
            EXPECT_TRUE(diagnostics.empty());
            RegCloseKey(key);
            continue;
        }
        EXPECT_EQ(status, ERROR_ACCESS_DENIED);
        ASSERT_EQ(diagnostics.size(), 1u);
        // The report names the hive path followed by ": " and the kind of file found.
        EXPECT_EQ(diagnostics[0], registry.machineFile() + ": " + c.report);
    }
}

namespace {

// Asks for read and write by default, so a key made within a transaction can also be queried
// through the same handle.
HKEY createTransacted(HKEY parent, const std::u16string& path, HANDLE transaction, DWORD* disposition = nullptr,
                      REGSAM access = KEY_WRITE | KEY_READ)
{
    HKEY key = nullptr;
    const LONG status = RegCreateKeyTransactedW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                                nullptr, &key, disposition, transaction, nullptr);
    return status == ERROR_SUCCESS ? key : nullptr;
}

HANDLE newTransaction()
{
    // All arguments left at zero or null.
    return CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
}

// A machine hive with one key and one value; tests compare the file with it byte for byte to show
// that nothing was written.
const std::string SeededHive = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Other]\n"
                               "\"ATR\"=hex:3b,00\n";

// A card's registration as the Java Card dialog makes it: its profile key and its smart-card entry.
LONG registerCard(HANDLE transaction)
{
    // Both keys are made within the given transaction, so nothing reaches the hive before the
    // commit.
    HKEY profile = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\47905A",
                                    transaction);
    HKEY entry = createTransacted(HKEY_LOCAL_MACHINE,
                                  u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1", transaction);
    // Either create failing is reported as ERROR_ACCESS_DENIED.
    if (!profile || !entry) {
        return ERROR_ACCESS_DENIED;
    }
    // Every set runs, even after one fails, because the array initializer evaluates each call; the
    // first failure is returned below.
    const LONG statuses[] = {
        setBytes(profile, u"Name", REG_SZ, utf16Bytes(u"Card 1")),
        setBytes(profile, u"KEK key", REG_BINARY, std::string(16, '\x11')),
        setBytes(profile, u"Chip type", REG_DWORD, std::string("\x01\x02\0\0", 4)),
        setBytes(entry, u"ATR", REG_BINARY, std::string("\x3b\x02\x14\x50\x00", 5)),
        setBytes(entry, u"ATRMask", REG_BINARY, std::string(5, '\xff')),
        setBytes(entry, u"Crypto Provider", REG_SZ, utf16Bytes(u"Tarnwick Cryptographic Service Provider")),
    };
    // The keys are closed before the commit; the commit test shows their changes stay in the
    // transaction after the close.
    RegCloseKey(profile);
    RegCloseKey(entry);
    for (const LONG status : statuses) {
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

} // namespace

TEST_F(WinRegTest, ATransactionsChangesReachTheHiveTogetherAtCommit)
{
    TemporaryRegistry::write(registry.machineFile(), SeededHive);
    HANDLE transaction = newTransaction();
    ASSERT_NE(transaction, INVALID_HANDLE_VALUE);
    DWORD disposition = 0;
    HKEY entry = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1",
                                  transaction, &disposition);
    ASSERT_NE(entry, nullptr);
    // "Card 1" is not in SeededHive, so the transaction creates it.
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    ASSERT_EQ(setBytes(entry, u"ATR", REG_BINARY, "\x3b\x02"), ERROR_SUCCESS);

    // The transaction sees its own changes; the hive and every other reader do not, yet.
    HKEY again = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\CARD 1",
                                  transaction, &disposition);
    ASSERT_NE(again, nullptr);
    // The same transaction opens its own new key under a name in different case.
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(queryBytes(again, u"ATR"), "\x3b\x02");
    HKEY below = nullptr;
    // An empty subkey name opens another handle to the same key, which still sees the
    // transaction's change.
    ASSERT_EQ(RegOpenKeyExW(again, u"", 0, KEY_READ, &below), ERROR_SUCCESS);
    EXPECT_EQ(queryBytes(below, u"ATR"), "\x3b\x02");
    HKEY cards = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards",
                                  transaction);
    // The transaction's listing merges its new key with the hive's existing one, sorted.
    EXPECT_EQ(subkeys(cards), (std::vector<std::u16string>{u"Card 1", u"Other"}));
    // A plain open outside the transaction cannot see the new key.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1"),
              nullptr);
    // Nothing has been written to the hive file yet.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()), SeededHive);

    // Another writer's change made meanwhile is kept beside the transaction's.
    HKEY other = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Other",
                         KEY_WRITE);
    // This plain write goes to the hive file at once, while the transaction is still open.
    ASSERT_EQ(setBytes(other, u"ATRMask", REG_BINARY, "\xff\xff"), ERROR_SUCCESS);

    // More changes are made within the transaction after the other writer's change.
    ASSERT_EQ(registerCard(transaction), ERROR_SUCCESS);
    EXPECT_NE(TemporaryRegistry::read(registry.machineFile()).find("ATRMask\"=hex:ff,ff"), std::string::npos);
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()).find("Card 1"), std::string::npos);
    // CommitTransaction returns nonzero on success.
    EXPECT_NE(CommitTransaction(transaction), 0);
    // The commit applies onto the hive as it is now: the other writer's ATRMask on "Other" is
    // kept, the transaction's later ATR replaces its first one, and every key gets its own
    // section, sorted, including the empty intermediate keys.
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\47905A]\n"
              "\"Name\"=\"Card 1\"\n"
              "\"KEK key\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11\n"
              "\"Chip type\"=dword:00000201\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card 1]\n"
              "\"ATR\"=hex:3b,02,14,50,00\n"
              "\"ATRMask\"=hex:ff,ff,ff,ff,ff\n"
              "\"Crypto Provider\"=\"Tarnwick Cryptographic Service Provider\"\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Other]\n"
              "\"ATR\"=hex:3b,00\n"
              "\"ATRMask\"=hex:ff,ff\n");

    // Once committed, the transaction takes no more changes; its keys read the hive as it is.
    EXPECT_EQ(setBytes(entry, u"ATR", REG_BINARY, std::string(1, '\0')), ERROR_TRANSACTION_NOT_ACTIVE);
    // After the commit, a transacted key reads the committed hive.
    EXPECT_EQ(queryBytes(entry, u"ATR"), std::string("\x3b\x02\x14\x50\x00", 5));
    // A second commit fails and sets ERROR_TRANSACTION_NOT_ACTIVE.
    EXPECT_EQ(CommitTransaction(transaction), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TRANSACTION_NOT_ACTIVE));
    for (HKEY key : {entry, again, below, cards, other}) {
        RegCloseKey(key);
    }
    // The transaction handle is still closed separately after the commit.
    EXPECT_NE(CloseHandle(transaction), 0);
}

TEST_F(WinRegTest, ATransactionEndedWithoutCommitWritesNothing)
{
    // The three ways a transaction can end without a commit; each must leave SeededHive untouched.
    const struct
    {
        const char* what;
        bool rollback;
        bool close;
    } endings[] = {
        {"rolled back", true, false},
        {"rolled back and closed", true, true},
        {"closed without commit", false, true},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        TemporaryRegistry::write(registry.machineFile(), SeededHive);
        HANDLE transaction = newTransaction();
        HKEY entry = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Other",
                                      transaction);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(setBytes(entry, u"ATR", REG_BINARY, "\x3b\x99"), ERROR_SUCCESS);
        ASSERT_EQ(registerCard(transaction), ERROR_SUCCESS);
        if (ending.rollback) {
            // RollbackTransaction returns nonzero on success.
            EXPECT_NE(RollbackTransaction(transaction), 0);
        }
        if (ending.close) {
            EXPECT_NE(CloseHandle(transaction), 0);
        }
        // Once the transaction has ended, whether rolled back or only closed, its keys refuse
        // writes.
        EXPECT_EQ(setBytes(entry, u"ATR", REG_BINARY, "\x3b\x98"), ERROR_TRANSACTION_NOT_ACTIVE);
        // The key reads the seeded value, not the rolled-back one.
        EXPECT_EQ(queryBytes(entry, u"ATR"), std::string("\x3b\x00", 2)) << "the key reads the hive as it is";
        // The commit and rollback checks run only while the transaction handle is still open,
        // since a closed handle is not used again.
        if (!ending.close) {
            EXPECT_EQ(CommitTransaction(transaction), 0);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_TRANSACTION_NOT_ACTIVE));
            EXPECT_EQ(RollbackTransaction(transaction), 0);
            EXPECT_NE(CloseHandle(transaction), 0);
        }
        RegCloseKey(entry);
        // Neither the change to "Other" nor registerCard's keys reached the file.
        EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()), SeededHive);
    }
}

TEST_F(WinRegTest, TransactionStatusCodes)
{
    TemporaryRegistry::write(registry.machineFile(), SeededHive);
    HANDLE transaction = newTransaction();
    // The transaction's first key is in the machine hive.
    HKEY machineKey = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", transaction);
    ASSERT_NE(machineKey, nullptr);
    HKEY readOnly = createTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", transaction, nullptr, KEY_READ);
    ASSERT_NE(readOnly, nullptr);
    // A handle value that CreateTransaction never returned.
    HANDLE unknown = reinterpret_cast<HANDLE>(0x7);
    // Non-null at the start, so the check below shows that the failing calls clear it.
    HKEY result = reinterpret_cast<HKEY>(1);
    // A non-null extended parameter is refused.
    int extended = 0;
    const struct
    {
        const char* what;
        LONG status;
        LONG expected;
    } cases[] = {
        {"create within an unknown transaction",
         RegCreateKeyTransactedW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                                 nullptr, unknown, nullptr),
         ERROR_INVALID_HANDLE},
        {"create with an extended parameter",
         RegCreateKeyTransactedW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                                 nullptr, transaction, &extended),
         ERROR_INVALID_PARAMETER},
        {"a key of the other hive",
         RegCreateKeyTransactedW(HKEY_CURRENT_USER, u"Software\\B", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                                 nullptr, transaction, nullptr),
         ERROR_INVALID_PARAMETER},
        {"set through a read-only key", setBytes(readOnly, u"V", REG_SZ, utf16Bytes(u"x")), ERROR_ACCESS_DENIED},
        {"create below a read-only key",
         RegCreateKeyExW(readOnly, u"New", 0, nullptr, 0, KEY_WRITE, nullptr, &result, nullptr),
         ERROR_ACCESS_DENIED},
        {"line break in a key name",
         RegCreateKeyTransactedW(HKEY_LOCAL_MACHINE, u"Bad\nName", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                                 nullptr, transaction, nullptr),
         ERROR_INVALID_PARAMETER},
        {"delete of a missing key within the transaction", RegDeleteKeyExW(machineKey, u"Missing", 0, 0),
         ERROR_FILE_NOT_FOUND},
    };
    // Only compares the statuses recorded when the table was built.
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
    // The failing calls that receive &result leave it null.
    EXPECT_EQ(result, nullptr) << "a failed call clears the result";
    const struct
    {
        const char* what;
        BOOL done;
    } calls[] = {
        {"commit of an unknown transaction", CommitTransaction(unknown)},
        {"rollback of an unknown transaction", RollbackTransaction(unknown)},
        {"close of an unknown transaction", CloseHandle(unknown)},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call.done, 0) << call.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << call.what;
    }

    // A hive that cannot be written refuses the change at once, as a write would.
    ::unlink((registry.machineFile() + ".lock").c_str());
    // A folder at the lock's name makes the hive unwritable, as in the plain write test.
    ASSERT_EQ(::mkdir((registry.machineFile() + ".lock").c_str(), 0755), 0);
    // A change within the transaction is checked against the hive at once and refused, instead of
    // failing only at the commit.
    EXPECT_EQ(setBytes(machineKey, u"V", REG_SZ, utf16Bytes(u"x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyTransactedW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\C", 0, nullptr, 0, KEY_WRITE, nullptr,
                                      &result, nullptr, transaction, nullptr),
              ERROR_ACCESS_DENIED);
    ::rmdir((registry.machineFile() + ".lock").c_str());

    // One that cannot be written when the commit comes fails the commit, which writes nothing.
    ASSERT_EQ(setBytes(machineKey, u"V", REG_SZ, utf16Bytes(u"x")), ERROR_SUCCESS);
    // A bad value appended after the seeded one makes the hive damaged, so it cannot be written.
    const std::string malformed = SeededHive + "\"Bad\"=hex:zz\n";
    TemporaryRegistry::write(registry.machineFile(), malformed);
    // The commit fails with ERROR_ACCESS_DENIED, and the damaged file stays exactly as written.
    EXPECT_EQ(CommitTransaction(transaction), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(TemporaryRegistry::read(registry.machineFile()), malformed);
    // A failed commit ends the transaction, so a second try gets ERROR_TRANSACTION_NOT_ACTIVE.
    EXPECT_EQ(CommitTransaction(transaction), 0) << "a failed commit ends the transaction";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TRANSACTION_NOT_ACTIVE));
    RegCloseKey(machineKey);
    RegCloseKey(readOnly);
    EXPECT_NE(CloseHandle(transaction), 0);

    // A transaction without changes commits without writing a hive.
    ::unlink(registry.machineFile().c_str());
    transaction = newTransaction();
    // Committing with no changes succeeds.
    EXPECT_NE(CommitTransaction(transaction), 0);
    EXPECT_NE(CloseHandle(transaction), 0);
    struct stat info{};
    // stat must fail: committing nothing created no hive file.
    EXPECT_NE(::stat(registry.machineFile().c_str(), &info), 0);
}

TEST_F(WinRegTest, ARunKilledWhileCommittingLeavesNoneOrAllOfTheTransaction)
{
    TemporaryRegistry::write(registry.machineFile(), SeededHive);
    HANDLE transaction = newTransaction();
    // The changes are made once; only the commit is run under the kill points.
    ASSERT_EQ(registerCard(transaction), ERROR_SUCCESS);
    const std::string machineFile = registry.machineFile();
    // The helper gets a step that restores SeededHive, the commit as the action (0 on success), a
    // reader of the hive file, and the file to watch.
    const auto states = KeysteadTest::KillPoints::everyPoint(
        [&machineFile] { TemporaryRegistry::write(machineFile, SeededHive); },
        [transaction] { return CommitTransaction(transaction) ? 0 : 1; },
        [&machineFile] { return TemporaryRegistry::read(machineFile); }, {machineFile});
    // Skipped where the helper reports that it cannot trace the commit.
    if (states.outcome == KeysteadTest::KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "A commit cannot be killed at each system call here: " << states.reason;
    }
    ASSERT_EQ(states.result, 0);
    const std::string& after = states.finished;
    // The finished hive holds the transaction's new key with its values.
    EXPECT_NE(after.find("Card 1]\n\"ATR\""), std::string::npos);
    const KeysteadTest::KillPoints::States::Seen seen = states.seen(SeededHive, after);
    // Every state seen must be either the old hive or the finished one, never a mix.
    EXPECT_EQ(seen.others, "");
    // The new hive comes in as a whole file: never written over the old in place.
    EXPECT_EQ(seen.inPlace, "");
    // Records how many system calls the commit took in the test's output.
    RecordProperty("system_calls", static_cast<int>(states.calls));
    // At least one state of each kind must be seen.
    EXPECT_GT(seen.old, 0u);
    EXPECT_GT(seen.now, 0u);
    EXPECT_NE(CloseHandle(transaction), 0);
}

// On a full disk (no room at all, or less than the new hive needs) a write is refused as a full disk,
// directly and at a transaction's commit, and the hive keeps what it held; with room again the same
// writes go through.
TEST_F(WinRegTest, AFullDiskRefusesAWriteAsAFullDiskAndKeepsTheHive)
{
    // A small file system that can be filled to a set amount of free room.
    KeysteadTest::SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
    }
    // The hives on the small disk; a padding value makes any new hive larger than the room left.
    ::setenv("KEYSTEAD_REGISTRY_DIR", disk.path().c_str(), 1);
    const std::string hiveFile = disk.filePath("HKEY_LOCAL_MACHINE.reg");
    // The 32 KiB padding value makes any rewrite of the hive larger than the 8192 bytes of room
    // tried below.
    TemporaryRegistry::write(hiveFile, SeededHive + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Padding]\n\"P\"=\"" +
                                           std::string(32 * 1024, 'p') + "\"\n");
    const std::string before = TemporaryRegistry::read(hiveFile);
    HKEY other = openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Other",
                         KEY_WRITE);
    ASSERT_NE(other, nullptr);
    // No room at all, then some room but less than the hive needs.
    for (const std::size_t room : {std::size_t(0), std::size_t(8192)}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.fill(room));
        // A direct write is refused with ERROR_DISK_FULL, not a general error.
        EXPECT_EQ(setBytes(other, u"ATRMask", REG_BINARY, "\xff\xff"), ERROR_DISK_FULL);
        HANDLE transaction = newTransaction();
        ASSERT_NE(transaction, INVALID_HANDLE_VALUE);
        // Each change is tried on the hive without a write, so only the commit meets the full disk.
        ASSERT_EQ(registerCard(transaction), ERROR_SUCCESS);
        // The commit meets the full disk and fails with ERROR_DISK_FULL.
        EXPECT_EQ(CommitTransaction(transaction), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        EXPECT_NE(CloseHandle(transaction), 0);
        // The hive keeps what it held before either write.
        EXPECT_EQ(TemporaryRegistry::read(hiveFile), before);
        // Frees the room again so the next round starts from an empty disk.
        disk.empty();
    }
    // With room again, the same direct write and the commit succeed.
    EXPECT_EQ(setBytes(other, u"ATRMask", REG_BINARY, "\xff\xff"), ERROR_SUCCESS);
    HANDLE transaction = newTransaction();
    ASSERT_EQ(registerCard(transaction), ERROR_SUCCESS);
    EXPECT_NE(CommitTransaction(transaction), 0);
    EXPECT_NE(CloseHandle(transaction), 0);
    RegCloseKey(other);
    const std::string after = TemporaryRegistry::read(hiveFile);
    EXPECT_NE(after.find("ATRMask\"=hex:ff,ff"), std::string::npos);
    EXPECT_NE(after.find("Card 1]\n\"ATR\""), std::string::npos);
    ::setenv("KEYSTEAD_REGISTRY_DIR", registry.folder().c_str(), 1);
}

// A first write on a full ext4, where the hive, its lock and maybe its folder are still to be made
// (each may take a block of its own): whichever step meets the full disk, it is refused as a full
// disk, and no hive is left.
TEST_F(WinRegTest, AFirstWriteOnAFullDiskIsRefusedAsAFullDisk)
{
    // A 1 MiB ext4 file system, where the folder, the lock and the hive may each need a block of
    // their own.
    KeysteadTest::SmallFileSystem disk(1024 * 1024, KeysteadTest::SmallFileSystem::Kind::Ext4);
    if (!disk.available()) {
        GTEST_SKIP() << disk.whyUnavailable();
    }
    // The registry folder does not exist yet; the first write must create it.
    const std::string folder = disk.filePath("registry");
    ::setenv("KEYSTEAD_REGISTRY_DIR", folder.c_str(), 1);
    // Filled completely, so whichever of these is made first meets the full disk.
    ASSERT_TRUE(disk.fill());
    HKEY result = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_DISK_FULL);
    // The failed create leaves the result null.
    EXPECT_EQ(result, nullptr);
    struct stat info = {};
    // No hive file is left behind.
    EXPECT_NE(::stat((folder + "/HKEY_LOCAL_MACHINE.reg").c_str(), &info), 0);
    disk.empty();
    // Once the disk is emptied, the same first write succeeds.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\A", 0, nullptr, 0, KEY_WRITE, nullptr, &result,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(result);
    ::setenv("KEYSTEAD_REGISTRY_DIR", registry.folder().c_str(), 1);
}
