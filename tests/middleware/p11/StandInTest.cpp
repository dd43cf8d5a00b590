#include "tests/middleware/p11/StandInTest.h"

#include <dlfcn.h>

namespace {

// Loaded once per process and never unloaded, as the program keeps its module.
void* moduleHandle()
{
    // A function-local static is initialised once, even under several threads. RTLD_NOW resolves
    // every symbol at load, and RTLD_LOCAL keeps the module's symbols out of later libraries'
    // lookups.
    static void* handle = ::dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

} // namespace

// Each entry points at the caller's value itself. The const_cast is only for the non-const pValue,
// so the entry is valid while that value lives.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const CK_ULONG& value)
{
    return CK_ATTRIBUTE{type, const_cast<CK_ULONG*>(&value), sizeof(CK_ULONG)};
}

CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const CK_BBOOL& value)
{
    return CK_ATTRIBUTE{type, const_cast<CK_BBOOL*>(&value), sizeof(CK_BBOOL)};
}

// The length is the string's size, with no terminator: "Imported" gives 8 bytes.
CK_ATTRIBUTE attr(CK_ATTRIBUTE_TYPE type, const std::string& value)
{
    return CK_ATTRIBUTE{type, const_cast<char*>(value.data()), value.size()};
}

void* StandInTest::symbol(const char* name)
{
    return ::dlsym(moduleHandle(), name);
}

void StandInTest::SetUp()
{
    // The fixture comes first so the module starts over a fresh token copy. simp11_reset then
    // clears what an earlier test left in the already loaded module.
    fixture_ = std::make_unique<SoftHsmFixture>();
    ASSERT_TRUE(fixture_->ok()) << fixture_->error();
    ASSERT_NE(moduleHandle(), nullptr) << ::dlerror();
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(symbol("C_GetFunctionList"));
    ASSERT_NE(getList, nullptr);
    ASSERT_EQ(getList(&functions_), CKR_OK);
    control<int (*)()>("simp11_reset")();
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    ASSERT_EQ(functions_->C_Initialize(&args), CKR_OK);
}

void StandInTest::TearDown()
{
    if (functions_ != nullptr) {
        // The result is ignored because a test may already have finalised.
        functions_->C_Finalize(nullptr);
    }
    control<int (*)()>("simp11_reset")();
    fixture_.reset();
}

void StandInTest::restart()
{
    ASSERT_EQ(functions_->C_Finalize(nullptr), CKR_OK);
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    ASSERT_EQ(functions_->C_Initialize(&args), CKR_OK);
}

CK_SESSION_HANDLE StandInTest::open(CK_SLOT_ID slot)
{
    // Opens a read-write serial session, and returns 0 if opening failed.
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(
        functions_->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
        CKR_OK);
    return session;
}

CK_RV StandInTest::login(CK_SESSION_HANDLE session, CK_USER_TYPE user, const std::string& pin)
{
    return functions_->C_Login(session, user,
                               reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.data())), pin.size());
}

CK_TOKEN_INFO StandInTest::tokenInfo(CK_SLOT_ID slot)
{
    CK_TOKEN_INFO info{};
    EXPECT_EQ(functions_->C_GetTokenInfo(slot, &info), CKR_OK);
    return info;
}

CK_SLOT_INFO StandInTest::slotInfo(CK_SLOT_ID slot)
{
    CK_SLOT_INFO info{};
    EXPECT_EQ(functions_->C_GetSlotInfo(slot, &info), CKR_OK);
    return info;
}

std::vector<CK_OBJECT_HANDLE> StandInTest::find(CK_SESSION_HANDLE session, std::vector<CK_ATTRIBUTE> templ)
{
    std::vector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(functions_->C_FindObjectsInit(session, templ.data(), templ.size()), CKR_OK);
    // Fetches four handles at a time until a call returns none: six matches come as 4, 2, then 0.
    for (;;) {
        CK_OBJECT_HANDLE batch[4];
        CK_ULONG got = 0;
        EXPECT_EQ(functions_->C_FindObjects(session, batch, 4, &got), CKR_OK);
        if (got == 0) {
            break;
        }
        found.insert(found.end(), batch, batch + got);
    }
    EXPECT_EQ(functions_->C_FindObjectsFinal(session), CKR_OK);
    return found;
}

CK_OBJECT_HANDLE StandInTest::credential(CK_SESSION_HANDLE session, CK_ULONG authId)
{
    const CK_ULONG cls = vendorp11::CKO_AUTH_OBJECT;
    auto found = find(session, {attr(CKA_CLASS, cls), attr(vendorp11::CKA_AUTH_ID, authId)});
    EXPECT_EQ(found.size(), 1u) << "credential " << authId;
    // Exactly one credential is expected per id; 0 is returned when none was found.
    return found.empty() ? 0 : found[0];
}

CK_ULONG StandInTest::ulongAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
{
    // Preset so that a failed call leaves a known value. The returned length is checked as well as
    // the return code.
    CK_ULONG value = 0xDEADBEEF;
    CK_ATTRIBUTE a{type, &value, sizeof(value)};
    EXPECT_EQ(functions_->C_GetAttributeValue(session, object, &a, 1), CKR_OK) << std::hex << type;
    EXPECT_EQ(a.ulValueLen, sizeof(CK_ULONG));
    return value;
}

int StandInTest::byteAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
{
    unsigned char value = 0xEE;
    CK_ATTRIBUTE a{type, &value, 1};
    EXPECT_EQ(functions_->C_GetAttributeValue(session, object, &a, 1), CKR_OK) << std::hex << type;
    EXPECT_EQ(a.ulValueLen, 1u);
    return value;
}

std::string StandInTest::bytesAttr(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                                   CK_RV* rvOut)
{
    // The first call, with no buffer, learns the length, and the second fills a string of that
    // size. If the first call fails, the string stays empty.
    CK_ATTRIBUTE a{type, nullptr, 0};
    CK_RV rv = functions_->C_GetAttributeValue(session, object, &a, 1);
    std::string value;
    if (rv == CKR_OK) {
        value.resize(a.ulValueLen);
        a.pValue = value.data();
        rv = functions_->C_GetAttributeValue(session, object, &a, 1);
    }
    // With rvOut, the caller handles the return code; otherwise anything but CKR_OK fails the
    // test.
    if (rvOut != nullptr) {
        *rvOut = rv;
    } else {
        EXPECT_EQ(rv, CKR_OK) << std::hex << type;
    }
    return value;
}

std::string StandInTest::callLog() const
{
    auto read = control<size_t (*)(char*, size_t)>("simp11_call_log");
    // The first call, with no buffer, gives a size, and one byte more is allocated. The string is
    // then cut to the count the second call reports.
    std::string text(read(nullptr, 0) + 1, '\0');
    text.resize(read(text.data(), text.size()));
    return text;
}
