/*
 * Tests of the token module's fault controls, resolved by symbol name through control(). They
 * cover result injection for a number of calls, injection that starts after some calls pass,
 * injection whose calls still take effect, read-only attributes per object class, a thrown char
 * pointer, holds, the call log, and a watched thread's separate record. Each test starts from the
 * fixture's initialised module. Several end by showing that a later call, a release or
 * simp11_reset returns the function to normal. A last test checks two module variants: one has no
 * C_GetFunctionList, and one whose C_GetFunctionList fails and nulls the list pointer.
 */
#include "tests/middleware/p11/StandInTest.h"

#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <future>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace vendorp11;

namespace {

using FaultTest = StandInTest;

TEST_F(FaultTest, InjectedResultsComeBackFromTheNamedFunctionOnly)
{
    // simp11_inject takes a function name, a result and a call count, and returns 0 when accepted.
    auto inject = control<int (*)(const char*, CK_RV, int)>("simp11_inject");
    CK_SESSION_HANDLE session = open(0);
    CK_OBJECT_HANDLE handle = 0;
    CK_ULONG cls = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    std::string label = "data";
    CK_ATTRIBUTE data[] = {attr(CKA_CLASS, cls), attr(CKA_TOKEN, yes), attr(CKA_LABEL, label)};
    CK_SLOT_ID slot = 0;
    CK_SESSION_HANDLE other = 0;
    CK_TOKEN_INFO info;

    // Each row pairs a function name with the result to inject and a closure that makes a real
    // call to that function.
    struct
    {
        const char* function;
        CK_RV rv;
        std::function<CK_RV()> call;
    } rows[] = {
        {"C_GetTokenInfo", CKR_DEVICE_ERROR,
         [&] {
             return p11()->C_GetTokenInfo(0, &info);
         }},
        {"C_OpenSession", CKR_DEVICE_REMOVED,
         [&] {
             return p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &other);
         }},
        {"C_Login", CKR_SAVED_STATE_INVALID,
         [&] {
             return login(session, CKU_USER, SoftHsmFixture::userPin());
         }},
        {"C_CreateObject", CKR_DEVICE_MEMORY,
         [&] {
             return p11()->C_CreateObject(session, data, 3, &handle);
         }},
        {"C_SetAttributeValue", CKR_HOST_MEMORY,
         [&] {
             // The injected result comes back whatever the object handle; the third call only has
             // to differ from CKR_HOST_MEMORY.
             return p11()->C_SetAttributeValue(session, 1, data + 2, 1);
         }},
        {"C_FindObjectsInit", CKR_DEVICE_ERROR,
         [&] {
             return p11()->C_FindObjectsInit(session, data, 1);
         }},
        {"C_WaitForSlotEvent", CKR_DEVICE_ERROR,
         [&] {
             // CKF_DONT_BLOCK makes the third, uninjected call return at once instead of waiting
             // for an event.
             return p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr);
         }},
    };
    for (const auto& row : rows) {
        // With a count of 2, the first two calls return the row's result and the third reaches the
        // module.
        ASSERT_EQ(inject(row.function, row.rv, 2), 0);
        EXPECT_EQ(row.call(), row.rv) << row.function;
        EXPECT_EQ(row.call(), row.rv) << row.function;
        // Other functions are untouched meanwhile, and the third call is the module's own again.
        EXPECT_EQ(slotInfo(0).flags & CKF_TOKEN_PRESENT, CKF_TOKEN_PRESENT);
        EXPECT_NE(row.call(), row.rv) << row.function;
        // The third C_FindObjectsInit started a real search, which is ended so that no search
        // stays active on the session.
        if (std::string(row.function) == "C_FindObjectsInit") {
            p11()->C_FindObjectsFinal(session);
        }
        // The third C_Login succeeded, so logging out returns the session to its public state for
        // the following rows.
        if (std::string(row.function) == "C_Login") {
            p11()->C_Logout(session);
        }
    }
}

// An injection after some calls lets those calls through to the module unchanged, then answers the
// next `count` calls, then lets the function be again. One that lets its calls be made answers them
// with the failure all the same.
TEST_F(FaultTest, AnInjectionAfterCallsAppliesOnceThoseCallsWentThrough)
{
    CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    CK_BBOOL yes = CK_TRUE;
    CK_ULONG dataClass = CKO_DATA;
    std::string label = "object";
    CK_ATTRIBUTE dataTemplate[] = {attr(CKA_CLASS, dataClass), attr(CKA_TOKEN, yes), attr(CKA_LABEL, label)};
    CK_OBJECT_HANDLE data = 0;
    ASSERT_EQ(p11()->C_CreateObject(session, dataTemplate, 3, &data), CKR_OK);
    const auto write = [&](const std::string& text) {
        std::string value = text;
        CK_ATTRIBUTE labelWrite[] = {attr(CKA_LABEL, value)};
        return p11()->C_SetAttributeValue(session, data, labelWrite, 1);
    };
    const auto labelNow = [&] {
        std::string value(64, '\0');
        CK_ATTRIBUTE read = {CKA_LABEL, value.data(), value.size()};
        EXPECT_EQ(p11()->C_GetAttributeValue(session, data, &read, 1), CKR_OK);
        value.resize(read.ulValueLen);
        return value;
    };
    // With arguments 2 and 2, "first" and "second" pass, "third" and "fourth" return
    // CKR_ATTRIBUTE_READ_ONLY, and "fifth" passes. The label still reads "second" after the
    // refused writes, which shows they never reached the module.
    ASSERT_EQ(control<int (*)(const char*, CK_RV, int, int)>("simp11_inject_after")("C_SetAttributeValue",
                                                                                     CKR_ATTRIBUTE_READ_ONLY, 2, 2),
              0);
    EXPECT_EQ(write("first"), CKR_OK);
    EXPECT_EQ(write("second"), CKR_OK);
    EXPECT_EQ(labelNow(), "second");
    EXPECT_EQ(write("third"), CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(write("fourth"), CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(labelNow(), "second");
    EXPECT_EQ(write("fifth"), CKR_OK);
    EXPECT_EQ(labelNow(), "fifth");

    // A call made before it fails: the module takes the write, the caller hears the failure.
    ASSERT_EQ(control<int (*)(const char*, CK_RV, int, int)>("simp11_inject_made")("C_SetAttributeValue",
                                                                                    CKR_DEVICE_REMOVED, 1, 1),
              0);
    EXPECT_EQ(write("sixth"), CKR_OK);
    EXPECT_EQ(write("seventh"), CKR_DEVICE_REMOVED);
    EXPECT_EQ(labelNow(), "seventh");
    EXPECT_EQ(write("eighth"), CKR_OK);
    EXPECT_EQ(labelNow(), "eighth");
}

// A fixed attribute is refused on the objects of its class only, other attributes of those objects
// still change, and a reset lifts it.
TEST_F(FaultTest, AFixedAttributeIsReadOnlyForItsClassUntilReset)
{
    CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    CK_BBOOL yes = CK_TRUE;
    std::string label = "object";
    CK_ULONG dataClass = CKO_DATA;
    CK_ATTRIBUTE dataTemplate[] = {attr(CKA_CLASS, dataClass), attr(CKA_TOKEN, yes), attr(CKA_LABEL, label)};
    CK_OBJECT_HANDLE data = 0;
    ASSERT_EQ(p11()->C_CreateObject(session, dataTemplate, 3, &data), CKR_OK);
    CK_ULONG secretClass = CKO_SECRET_KEY;
    CK_ULONG generic = CKK_GENERIC_SECRET;
    std::string value = "0123456789abcdef";
    CK_ATTRIBUTE keyTemplate[] = {attr(CKA_CLASS, secretClass), attr(CKA_KEY_TYPE, generic),
                                  attr(CKA_TOKEN, yes), attr(CKA_VALUE, value)};
    CK_OBJECT_HANDLE key = 0;
    ASSERT_EQ(p11()->C_CreateObject(session, keyTemplate, 4, &key), CKR_OK);

    std::string id = "\x01\x02";
    std::string newLabel = "renamed";
    CK_ATTRIBUTE idWrite[] = {attr(CKA_ID, id)};
    CK_ATTRIBUTE labelWrite[] = {attr(CKA_LABEL, newLabel)};
    CK_ATTRIBUTE both[] = {attr(CKA_LABEL, newLabel), attr(CKA_ID, id)};
    // Only CKA_ID on objects of class CKO_SECRET_KEY becomes read-only.
    ASSERT_EQ(control<int (*)(CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE)>("simp11_fix_attribute")(CKO_SECRET_KEY, CKA_ID),
              0);
    EXPECT_EQ(p11()->C_SetAttributeValue(session, key, idWrite, 1), CKR_ATTRIBUTE_READ_ONLY);
    // A template that includes the fixed attribute is refused as a whole, even though CKA_LABEL
    // alone would be accepted.
    EXPECT_EQ(p11()->C_SetAttributeValue(session, key, both, 2), CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(p11()->C_SetAttributeValue(session, key, labelWrite, 1), CKR_OK);
    // The data object is of another class, so the fix does not apply to it.
    EXPECT_EQ(p11()->C_SetAttributeValue(session, data, labelWrite, 1), CKR_OK);
    ASSERT_EQ(control<int (*)()>("simp11_reset")(), 0);
    // simp11_reset lifts the fix, and the same CKA_ID write now succeeds.
    EXPECT_EQ(p11()->C_SetAttributeValue(session, key, idWrite, 1), CKR_OK);
}

TEST_F(FaultTest, LoginCanThrowACharPointer)
{
    CK_SESSION_HANDLE session = open(0);
    // The next C_Login throws a char pointer instead of returning; the second login below shows
    // that the throw applied once.
    ASSERT_EQ(control<int (*)(const char*)>("simp11_inject_throw")("C_Login"), 0);
    bool caught = false;
    try {
        login(session, CKU_USER, SoftHsmFixture::userPin());
    } catch (char* text) {
        caught = text != nullptr;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
}

TEST_F(FaultTest, InitializeAndFinalizeResults)
{
    auto inject = control<int (*)(const char*, CK_RV, int)>("simp11_inject");
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    // The fixture has already initialised the module, so a second C_Initialize is refused.
    EXPECT_EQ(p11()->C_Initialize(&args), CKR_CRYPTOKI_ALREADY_INITIALIZED);

    // An injected C_Finalize failure still finalises: the program unloads the module next.
    ASSERT_EQ(inject("C_Finalize", CKR_DEVICE_ERROR, 1), 0);
    EXPECT_EQ(p11()->C_Finalize(nullptr), CKR_DEVICE_ERROR);
    CK_INFO info;
    EXPECT_EQ(p11()->C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);

    // Injections set before C_Initialize apply to it.
    ASSERT_EQ(inject("C_Initialize", CKR_CRYPTOKI_ALREADY_INITIALIZED, 1), 0);
    // The injected result is returned while the module is in fact not initialised; the uninjected
    // C_Initialize that follows succeeds, which shows that the injected call did not initialise
    // it.
    EXPECT_EQ(p11()->C_Initialize(&args), CKR_CRYPTOKI_ALREADY_INITIALIZED);
    ASSERT_EQ(p11()->C_Initialize(nullptr), CKR_OK);
    ASSERT_EQ(p11()->C_GetInfo(&info), CKR_OK);
    // The module reports Cryptoki version 2.40.
    EXPECT_EQ(info.cryptokiVersion.major, 2);
    EXPECT_EQ(info.cryptokiVersion.minor, 40);
}

TEST_F(FaultTest, CallLogNamesFunctionsAndArgumentsButNeverThePin)
{
    // The log is cleared first so that it holds only this test's calls.
    ASSERT_EQ(control<int (*)()>("simp11_clear_log")(), 0);
    CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    CK_MECHANISM mechanism{CKM_SHA_1, nullptr, 0};
    ASSERT_EQ(p11()->C_DigestInit(session, &mechanism), CKR_OK);
    unsigned char data[3] = {1, 2, 3};
    CK_ULONG length = 0;
    // A null output buffer asks only for the digest length, which the log records as out=null.
    ASSERT_EQ(p11()->C_Digest(session, data, 3, nullptr, &length), CKR_OK);

    const std::string log = callLog();
    const std::string s = "session=" + std::to_string(session);
    // In PKCS#11, flags 0x6 is CKF_SERIAL_SESSION | CKF_RW_SESSION, user=1 is CKU_USER and
    // mech=0x220 is CKM_SHA_1.
    EXPECT_NE(log.find("C_OpenSession slot=0 flags=0x6"), std::string::npos) << log;
    EXPECT_NE(log.find("C_Login " + s + " user=1 pinLen=6"), std::string::npos) << log;
    EXPECT_NE(log.find("C_DigestInit " + s + " mech=0x220"), std::string::npos) << log;
    EXPECT_NE(log.find("C_Digest " + s + " len=3 out=null"), std::string::npos) << log;
    // The log records only the PIN's length, so the PIN text must appear nowhere in it.
    EXPECT_EQ(log.find(SoftHsmFixture::userPin()), std::string::npos) << log;

    ASSERT_EQ(control<int (*)()>("simp11_clear_log")(), 0);
    EXPECT_EQ(callLog(), "");
}

// A held function keeps its callers at their start, as a slow card would, until it is released;
// other functions go on meanwhile.
TEST_F(FaultTest, AHeldFunctionWaitsUntilReleased)
{
    auto hold = control<int (*)(const char*)>("simp11_hold");
    auto release = control<int (*)(const char*)>("simp11_release");
    auto held = control<int (*)(const char*)>("simp11_held");
    ASSERT_EQ(hold("C_OpenSession"), 0);
    // Before any caller arrives, the held count is 0.
    EXPECT_EQ(held("C_OpenSession"), 0);
    auto opening = std::async(std::launch::async, [this] {
        CK_SESSION_HANDLE session = 0;
        return p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session);
    });
    // The check waits until the caller is counted inside the hold, so the timeout checks below do
    // not race its start.
    while (held("C_OpenSession") < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Counted as held, the caller is inside the hold: its call has not returned, and still has not
    // once another function has run.
    EXPECT_EQ(opening.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    CK_TOKEN_INFO info;
    // Another function still completes while C_OpenSession is held.
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    EXPECT_EQ(held("C_OpenSession"), 1);
    EXPECT_EQ(opening.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_EQ(release("C_OpenSession"), 0);
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(opening.get(), CKR_OK);
    // Once released, the caller finishes with CKR_OK and leaves the hold, so the count returns to
    // 0.
    EXPECT_EQ(held("C_OpenSession"), 0);
}

// The calls of one watched thread are kept apart from the call log, whatever clears that log.
TEST_F(FaultTest, TheWatchedThreadsCallsAreKeptApart)
{
    auto watch = control<int (*)(long)>("simp11_watch_thread");
    auto watched = control<size_t (*)(char*, size_t)>("simp11_watched_calls");
    // The first call with no buffer returns the text's length. One extra byte makes room for a
    // terminator, which is then cut off again.
    const auto watchedText = [&watched] {
        std::string text(watched(nullptr, 0) + 1, '\0');
        watched(&text[0], text.size());
        text.resize(text.size() - 1);
        return text;
    };
    // The kernel thread id from gettid is what the module compares against, not a std::thread id.
    ASSERT_EQ(watch(static_cast<long>(::syscall(SYS_gettid))), 0);
    EXPECT_EQ(control<long (*)()>("simp11_watched_thread")(), static_cast<long>(::syscall(SYS_gettid)));
    CK_TOKEN_INFO info;
    // A call from another thread must not appear in the watched record.
    std::thread([this, &info] { p11()->C_GetTokenInfo(1, &info); }).join();
    ASSERT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    // simp11_reset clears the call log, but the watched record survives, as the next line checks.
    ASSERT_EQ(control<int (*)()>("simp11_reset")(), 0);
    EXPECT_EQ(watchedText(), "C_GetTokenInfo slot=0\n");
    ASSERT_EQ(watch(0), 0);
    ASSERT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_OK);
    // After watch(0), a call from this thread leaves the watched record empty.
    EXPECT_EQ(watchedText(), "");
}

TEST(BrokenModuleTest, VariantsFailToBind)
{
    void* noEntry = ::dlopen(KEYSTEAD_P11_NO_ENTRY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(noEntry, nullptr) << ::dlerror();
    // The variant loads but has no entry point to bind.
    EXPECT_EQ(::dlsym(noEntry, "C_GetFunctionList"), nullptr);

    void* failing = ::dlopen(KEYSTEAD_P11_FAILING_ENTRY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(failing, nullptr) << ::dlerror();
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(failing, "C_GetFunctionList"));
    ASSERT_NE(getList, nullptr);
    // The list starts out non-null, holding its own address, so the check below shows that the
    // failing entry really wrote nullptr.
    CK_FUNCTION_LIST* list = reinterpret_cast<CK_FUNCTION_LIST*>(&list);
    EXPECT_EQ(getList(&list), CKR_FUNCTION_FAILED);
    EXPECT_EQ(list, nullptr);
}

} // namespace
