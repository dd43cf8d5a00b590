/*
 * Tests the registry wrapper by installing a recording backend in which each function appends a
 * Call to the shared calls vector and answers with the next status from the shared script deque. A
 * test sets script, makes wrapper calls, then checks the recorded function names, parents, masks
 * and output slots. SetUp clears both globals and installs Recorder, and TearDown removes it. The
 * one test without the fixture has no recorder installed and works on a file-backed registry under
 * KEYSTEAD_REGISTRY_DIR.
 */
#include "foundation/Regwrapper.h"

#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Regwrapper;

namespace {

// A backend that records every call and answers from a script of statuses (success when empty).
struct Call
{
    // Name of the backend function. Enum, query and set append their size and type arguments so
    // one string comparison checks them.
    std::string function;
    HKEY parent = nullptr;
    // Empty, not null, when the caller passed no subkey (see record), so comparisons are with u"".
    std::u16string subKey;
    REGSAM mask = 0;
    // The caller's own out-parameter pointers, kept so tests can check the wrapper forwards them
    // rather than substituting its own.
    HKEY* resultSlot = nullptr;
    DWORD* dispositionSlot = nullptr;
};

// Shared across tests and cases, so SetUp and each case loop clear it before use.
std::vector<Call> calls;

void record(std::string function, HKEY parent, const TCHAR* subKey = nullptr, REGSAM mask = 0,
            HKEY* resultSlot = nullptr, DWORD* dispositionSlot = nullptr)
{
    // A null subKey becomes an empty string because a std::u16string cannot be built from a null
    // pointer.
    calls.push_back({std::move(function), parent, subKey ? subKey : u"", mask, resultSlot, dispositionSlot});
}
// Statuses consumed front to back, one per backend call. For example {5, 0, 0} fails the first
// call with 5 and lets the next two succeed.
std::deque<LONG> script;
// Distinct handle values the fakes hand out, so a test can tell which key a later call received.
HKEY const UserRoot = reinterpret_cast<HKEY>(0x5000);
HKEY const Opened = reinterpret_cast<HKEY>(0x6000);
HKEY const ChildOfUser = reinterpret_cast<HKEY>(0x7000);

// An empty script answers ERROR_SUCCESS, so cases list statuses only up to the last one they need.
LONG next()
{
    if (script.empty()) {
        return ERROR_SUCCESS;
    }
    const LONG status = script.front();
    script.pop_front();
    return status;
}

// On success writes Opened into the caller's slot, and on failure nullptr, so RetryRule can check
// the slot after the retry.
LONG fakeOpen(HKEY parent, const TCHAR* subKey, DWORD options, REGSAM mask, HKEY* result)
{
    record("open", parent, subKey, mask, result);
    const LONG status = next();
    *result = status == ERROR_SUCCESS ? Opened : nullptr;
    return status;
}

// Checks the wrapper passes no class, the non-volatile option and no security attributes. The
// disposition is written only on success and only when a slot was given.
LONG fakeCreate(HKEY parent, const TCHAR* subKey, DWORD, TCHAR* keyClass, DWORD options, REGSAM mask,
                const winreg_compat::SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition)
{
    record("create", parent, subKey, mask, result, disposition);
    EXPECT_EQ(keyClass, nullptr);
    EXPECT_EQ(options, winreg_compat::REG_OPTION_NON_VOLATILE);
    EXPECT_EQ(security, nullptr);
    const LONG status = next();
    *result = status == ERROR_SUCCESS ? Opened : nullptr;
    if (status == ERROR_SUCCESS && disposition) {
        *disposition = winreg_compat::REG_CREATED_NEW_KEY;
    }
    return status;
}

// The index and buffer length go into the name, e.g. "enum 3 260". Every other out-parameter must
// be null.
LONG fakeEnum(HKEY key, DWORD index, TCHAR* name, DWORD* length, DWORD* reserved, TCHAR* keyClass,
              DWORD* classLength, winreg_compat::FILETIME* time)
{
    record("enum " + std::to_string(index) + " " + std::to_string(*length), key);
    EXPECT_EQ(reserved, nullptr);
    EXPECT_EQ(keyClass, nullptr);
    EXPECT_EQ(classLength, nullptr);
    EXPECT_EQ(time, nullptr);
    return next();
}

// A null data pointer marks a size-only query, recorded as "query size 0"; a buffer gives "query
// data 16".
LONG fakeQuery(HKEY key, const TCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    record(std::string("query ") + (data ? "data " : "size ") + std::to_string(*size), key, name);
    EXPECT_EQ(reserved, nullptr);
    return next();
}

// Type and size go into the name: REG_SZ with 8 bytes records "set 1 8".
LONG fakeSet(HKEY key, const TCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    record("set " + std::to_string(type) + " " + std::to_string(size), key, name);
    EXPECT_EQ(reserved, 0u);
    return next();
}

// Recording the key shows which handle was closed, e.g. UserRoot after a retry.
LONG fakeClose(HKEY key)
{
    record("close", key);
    return next();
}

// Success writes UserRoot, which the retry then uses as the parent of its second open or create.
LONG fakeOpenCurrentUser(REGSAM mask, HKEY* result)
{
    record("currentUser", nullptr, nullptr, mask, result);
    const LONG status = next();
    *result = status == ERROR_SUCCESS ? UserRoot : nullptr;
    return status;
}

// The recorded mask lets OtherCallsPassThrough check that the delete names the 32-bit view.
LONG fakeDelete(HKEY parent, const TCHAR* subKey, REGSAM mask, DWORD reserved)
{
    record("delete", parent, subKey, mask);
    EXPECT_EQ(reserved, 0u);
    return next();
}

HANDLE const Transaction = reinterpret_cast<HANDLE>(0x8000);
// The last transaction handle a transacted call received, overwritten by each such call.
HANDLE transactionSeen = nullptr;

LONG fakeCreateTransacted(HKEY parent, const TCHAR* subKey, DWORD reserved, TCHAR* keyClass, DWORD options,
                          REGSAM mask, const winreg_compat::SECURITY_ATTRIBUTES* security, HKEY* result,
                          DWORD* disposition, HANDLE transaction, void* extended)
{
    // Stored before forwarding, so a transacted create is recorded and checked exactly like a
    // plain create.
    transactionSeen = transaction;
    EXPECT_EQ(extended, nullptr);
    return fakeCreate(parent, subKey, reserved, keyClass, options, mask, security, result, disposition);
}

// The transaction calls answer FALSE (or INVALID_HANDLE_VALUE) when the script gives a failure,
// which lastError then reports.
DWORD lastStatus = 0;

// The scripted status becomes lastStatus. Zero returns Transaction and anything else returns
// INVALID_HANDLE_VALUE.
HANDLE fakeCreateTransaction(winreg_compat::SECURITY_ATTRIBUTES*, void*, DWORD, DWORD, DWORD, DWORD, TCHAR*)
{
    record("createTransaction", nullptr);
    lastStatus = static_cast<DWORD>(next());
    return lastStatus == 0 ? Transaction : winreg_compat::INVALID_HANDLE_VALUE;
}

winreg_compat::BOOL fakeCommit(HANDLE transaction)
{
    record("commit", nullptr);
    transactionSeen = transaction;
    // TRUE only when the scripted status is zero; otherwise the status waits in lastStatus for
    // fakeLastError.
    lastStatus = static_cast<DWORD>(next());
    return lastStatus == 0;
}

winreg_compat::BOOL fakeCloseHandle(HANDLE transaction)
{
    record("closeTransaction", nullptr);
    transactionSeen = transaction;
    lastStatus = static_cast<DWORD>(next());
    return lastStatus == 0;
}

// Returns the status of the most recent transaction call. This is the value the wrapper's
// transaction functions are expected to return when a call reports failure.
DWORD fakeLastError()
{
    return lastStatus;
}

// Aggregate initialisation, so the entries must follow the order of Backend's members.
const Backend Recorder = {fakeOpen,         fakeCreate,           fakeEnum,         fakeQuery,
                          fakeSet,          fakeClose,            fakeOpenCurrentUser, fakeDelete,
                          fakeCreateTransacted, fakeCreateTransaction, fakeCommit, fakeCloseHandle,
                          fakeLastError};

class RegwrapperTest : public ::testing::Test
{
protected:
    // The globals outlive each test, so they are emptied before the recorder is installed.
    void SetUp() override
    {
        calls.clear();
        script.clear();
        setBackend(&Recorder);
    }
    // Uninstalls the recorder so the store test, which uses no fixture, does not call into it.
    void TearDown() override { setBackend(nullptr); }
};

} // namespace

// Each case makes one open and one create, and both must reach the backend with the same mask. The
// 32-bit view bit is added only when the caller named neither view, so 0x20019 becomes 0x20219
// while 0x20119 stays as given.
TEST_F(RegwrapperTest, ViewRule)
{
    const struct
    {
        REGSAM given;
        REGSAM used;
    } cases[] = {
        {0x20019, 0x20219}, // KEY_READ: the 32-bit view is added
        {0x20006, 0x20206}, // KEY_WRITE
        {0x20119, 0x20119}, // the 64-bit view named by the caller
        {0x20219, 0x20219}, // the 32-bit view named by the caller
        {0x20319, 0x20319}, // both named: left as given
    };
    for (const auto& c : cases) {
        calls.clear();
        HKEY key = nullptr;
        DWORD disposition = 0;
        // The script is empty, so both calls succeed and neither retries.
        EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", c.given, &key), ERROR_SUCCESS);
        EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", c.given, &key, &disposition), ERROR_SUCCESS);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].mask, c.used) << std::hex << c.given;
        EXPECT_EQ(calls[1].mask, c.used) << std::hex << c.given;
        EXPECT_EQ(calls[0].subKey, u"SOFTWARE\\X");
        EXPECT_EQ(calls[1].dispositionSlot, &disposition);
    }
}

// A denied open or create (5) on HKEY_CURRENT_USER itself is retried under the handle from the
// current-user call, which is closed afterwards; the retry's status is returned. There is no retry
// under HKEY_LOCAL_MACHINE, under a key below the user root, or after another failure such as 2.
// If the current user cannot be opened, its status (1312 here) is returned.
TEST_F(RegwrapperTest, RetryRule)
{
    using Sequence = std::vector<std::string>;
    struct Case
    {
        const char* what;
        bool create;
        HKEY parent;
        std::deque<LONG> script;
        LONG expected;
        Sequence sequence;
    };
    const Case cases[] = {
        {"machine open denied", false, HKEY_LOCAL_MACHINE, {5}, 5, {"open"}},
        {"machine create denied", true, HKEY_LOCAL_MACHINE, {5}, 5, {"create"}},
        {"user open denied, retry succeeds",
         false,
         HKEY_CURRENT_USER,
         {5, 0, 0},
         0,
         {"open", "currentUser", "open", "close"}},
        {"user open denied, retry fails",
         false,
         HKEY_CURRENT_USER,
         {5, 0, 2},
         2,
         {"open", "currentUser", "open", "close"}},
        {"user create denied, retry succeeds",
         true,
         HKEY_CURRENT_USER,
         {5, 0, 0},
         0,
         {"create", "currentUser", "create", "close"}},
        {"user create denied twice",
         true,
         HKEY_CURRENT_USER,
         {5, 0, 5},
         5,
         {"create", "currentUser", "create", "close"}},
        {"current user cannot be opened", false, HKEY_CURRENT_USER, {5, 1312}, 1312, {"open", "currentUser"}},
        {"user open missing: no retry", false, HKEY_CURRENT_USER, {2}, 2, {"open"}},
        {"key below the user root denied: no retry", false, ChildOfUser, {5}, 5, {"open"}},
        {"key below the user root, create denied: no retry", true, ChildOfUser, {5}, 5, {"create"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        script = c.script;
        // Starts non-null so a failed retry shows that the nullptr written by the backend reached
        // the caller's slot.
        HKEY key = reinterpret_cast<HKEY>(0x1);
        DWORD disposition = 0;
        const LONG status = c.create ? createKey(c.parent, u"Software\\K", KEY_WRITE, &key, &disposition)
                                     : openKey(c.parent, u"Software\\K", KEY_READ, &key);
        EXPECT_EQ(status, c.expected) << c.what;
        Sequence sequence;
        for (const Call& call : calls) {
            sequence.push_back(call.function);
        }
        EXPECT_EQ(sequence, c.sequence) << c.what;
        // Cases without a retry record fewer than three calls, and the checks below index calls[1]
        // to calls[3].
        if (c.sequence.size() < 3) {
            continue;
        }
        // The retry runs below the current user's root with the same adjusted mask and slots, and
        // that root is closed afterwards.
        const REGSAM mask = (c.create ? KEY_WRITE : KEY_READ) | KEY_WOW64_32KEY;
        EXPECT_EQ(calls[1].mask, mask) << c.what;
        EXPECT_EQ(calls[2].parent, UserRoot) << c.what;
        EXPECT_EQ(calls[2].subKey, u"Software\\K") << c.what;
        EXPECT_EQ(calls[2].mask, mask) << c.what;
        EXPECT_EQ(calls[2].resultSlot, &key) << c.what;
        if (c.create) {
            EXPECT_EQ(calls[2].dispositionSlot, &disposition) << c.what;
        }
        EXPECT_EQ(calls[3].parent, UserRoot) << c.what;
        // Opened only when the retry succeeded, otherwise the nullptr of the failed retry.
        EXPECT_EQ(key, c.expected == 0 ? Opened : nullptr) << c.what;
    }
}

TEST_F(RegwrapperTest, OtherCallsPassThrough)
{
    TCHAR name[260];
    DWORD length = 260;
    BYTE data[16];
    DWORD size = 16;
    DWORD type = 0;
    // A different status for each of the six calls, so every return value shows the backend's
    // status passed straight back.
    script = {259, 234, 0, 5, 6, 2};
    EXPECT_EQ(enumKey(Opened, 3, name, &length), 259);
    EXPECT_EQ(queryValue(Opened, u"Model", &type, data, &size), 234);
    // Size 0 with null data checks that the size-only form of the query reaches the backend
    // unchanged.
    size = 0;
    EXPECT_EQ(queryValue(Opened, u"Model", &type, nullptr, &size), 0);
    EXPECT_EQ(setValue(Opened, u"Name", REG_SZ, data, 8), 5);
    EXPECT_EQ(closeKey(ChildOfUser), 6);
    EXPECT_EQ(deleteKey(Opened, u"Card"), 2);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].function, "enum 3 260");
    EXPECT_EQ(calls[1].function, "query data 16");
    EXPECT_EQ(calls[1].subKey, u"Model");
    EXPECT_EQ(calls[2].function, "query size 0");
    EXPECT_EQ(calls[3].function, "set 1 8");
    EXPECT_EQ(calls[4].parent, ChildOfUser);
    EXPECT_EQ(calls[5].function, "delete");
    EXPECT_EQ(calls[5].subKey, u"Card");
    EXPECT_EQ(calls[5].mask, KEY_WOW64_32KEY) << "the delete names the 32-bit view";
}

// Runs with no recorder installed, against a registry kept in a fresh temporary directory that
// KEYSTEAD_REGISTRY_DIR points to.
TEST(RegwrapperStoreTest, WorksOverTheFileBackedRegistry)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/keystead-regwrapper-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so base then names the directory it created.
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    ::setenv("KEYSTEAD_REGISTRY_DIR", base.c_str(), 1);

    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Card",
                        KEY_WRITE, &key, &disposition),
              ERROR_SUCCESS);
    // The directory starts empty, so the key is reported as newly created.
    EXPECT_EQ(disposition, winreg_compat::REG_CREATED_NEW_KEY);
    const BYTE atr[] = {0x3b, 0x02, 0x14, 0x50};
    EXPECT_EQ(setValue(key, u"ATR", REG_BINARY, atr, sizeof atr), ERROR_SUCCESS);
    EXPECT_EQ(closeKey(key), ERROR_SUCCESS);

    // Written without Wow6432Node, read with it: one key in the 32-bit view.
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE,
                      u"SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography\\Calais\\SmartCards", KEY_READ, &key),
              ERROR_SUCCESS);
    TCHAR name[260];
    DWORD length = 260;
    // Index 0 is the only subkey. On return, length holds the name's character count, which builds
    // the string compared below.
    ASSERT_EQ(enumKey(key, 0, name, &length), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Card");
    HKEY card = nullptr;
    ASSERT_EQ(openKey(key, name, KEY_READ, &card), ERROR_SUCCESS);
    BYTE read[32];
    DWORD size = sizeof read;
    DWORD type = 0;
    EXPECT_EQ(queryValue(card, u"ATR", &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::basic_string<BYTE>(read, size), std::basic_string<BYTE>(atr, sizeof atr));
    // The card key was opened with KEY_READ, so a write through it is refused.
    EXPECT_EQ(setValue(card, u"ATR", REG_BINARY, atr, 1), ERROR_ACCESS_DENIED) << "opened for reading";
    closeKey(card);
    closeKey(key);

    ::unsetenv("KEYSTEAD_REGISTRY_DIR");
    // Removes the temporary directory. The status of the shell command is ignored.
    const std::string command = "rm -rf '" + base + "'";
    (void)std::system(command.c_str());
}

// The transacted create must adjust the mask as in ViewRule (0x20206 for KEY_WRITE) and pass the
// transaction handle through. The second half checks that the access-denied retry under the
// current user applies here too.
TEST_F(RegwrapperTest, TransactedCreateFollowsTheViewAndRetryRules)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(createKeyTransacted(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", KEY_WRITE, &key, &disposition, Transaction),
              ERROR_SUCCESS);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "create");
    EXPECT_EQ(calls[0].mask, 0x20206u);
    EXPECT_EQ(calls[0].dispositionSlot, &disposition);
    EXPECT_EQ(transactionSeen, Transaction);

    calls.clear();
    // Denied, then the current user opens, then the retry succeeds.
    script = {5, 0, 0};
    EXPECT_EQ(createKeyTransacted(HKEY_CURRENT_USER, u"Software\\X", KEY_WRITE, &key, &disposition, Transaction),
              ERROR_SUCCESS);
    std::vector<std::string> sequence;
    for (const Call& call : calls) {
        sequence.push_back(call.function);
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"create", "currentUser", "create", "close"}));
    EXPECT_EQ(calls[2].parent, UserRoot);
}

// Each case runs create, commit and close in that order, and the script gives their statuses in
// the same order. A nonzero status comes back as the function's result through fakeLastError.
TEST_F(RegwrapperTest, TransactionCallsGiveTheRegistrysStatus)
{
    const struct
    {
        std::deque<LONG> script;
        LONG created;
        LONG committed;
        LONG closed;
    } cases[] = {
        {{}, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {{14, 6, 6}, 14, 6, 6},
        {{0, 5, 0}, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {{0, 6701, 0}, ERROR_SUCCESS, winreg_compat::ERROR_TRANSACTION_NOT_ACTIVE, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        script = c.script;
        // Starts at 1 so both outcomes are visible: Transaction on success, nullptr after a failed
        // create.
        HANDLE transaction = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(createTransaction(&transaction), c.created);
        EXPECT_EQ(transaction, c.created == ERROR_SUCCESS ? Transaction : nullptr);
        EXPECT_EQ(commitTransaction(Transaction), c.committed);
        EXPECT_EQ(closeTransaction(Transaction), c.closed);
        EXPECT_EQ(transactionSeen, Transaction);
    }
}
