/*
 * Runs the JC library beside the token module, both loaded by path with RTLD_LOCAL, over a fresh
 * copy of the demo tokens. SetUp brings the module up through C_GetFunctionList and C_Initialize
 * with OS locking allowed. TearDown undoes this in reverse order: it finalises, resets and closes
 * the module, drops the tokens, and then runs the JC teardown. No module path is configured, so
 * the tests show that recycling blanks the token behind the reader's slot, raises a slot event and
 * allows the token to be initialised again, and that an unknown reader fails the recycle.
 */
#include "tests/middleware/jc/JcFixture.h"
#include "tests/support/SoftHsmFixture.h"

#include <p11-kit/pkcs11.h>

#include <memory>

namespace {

// Both stand-ins loaded as the program loads them: each by path with RTLD_LOCAL, the token module
// over a fresh copy of the demo tokens. No module path is configured for the Java Card library,
// so recycling has to find the token module on its own.
class JcWithTokenModule : public JcFixture
{
public:
    void SetUp() override
    {
        // The JC library is loaded and reset first; a failed assertion below then still leaves the
        // base teardown with a valid handle.
        JcFixture::SetUp();
        tokens_ = std::make_unique<SoftHsmFixture>();
        ASSERT_TRUE(tokens_->ok()) << tokens_->error();
        module_ = dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        // The hook must not be reachable globally, or the test would not show that the JC library
        // finds the module loaded locally.
        ASSERT_EQ(dlsym(RTLD_DEFAULT, "simp11_blank_token"), nullptr) << "the hook is not global";
        auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module_, "C_GetFunctionList"));
        ASSERT_NE(getList, nullptr);
        ASSERT_EQ(getList(&p11_), CKR_OK);
        // The module's test state is reset before C_Initialize so that nothing from an earlier
        // test carries over.
        reinterpret_cast<int (*)()>(dlsym(module_, "simp11_reset"))();
        CK_C_INITIALIZE_ARGS args{};
        args.flags = CKF_OS_LOCKING_OK;
        ASSERT_EQ(p11_->C_Initialize(&args), CKR_OK);
        // Set only after C_Initialize succeeded, so TearDown calls C_Finalize only on an
        // initialised module.
        initialised_ = true;
    }

    void TearDown() override
    {
        if (initialised_) {
            p11_->C_Finalize(nullptr);
        }
        if (module_) {
            reinterpret_cast<int (*)()>(dlsym(module_, "simp11_reset"))();
            dlclose(module_);
        }
        tokens_.reset();
        JcFixture::TearDown();
    }

protected:
    // The reader name as the program derives it: the slot description, trimmed.
    std::string readerOf(CK_SLOT_ID slot)
    {
        CK_SLOT_INFO info{};
        EXPECT_EQ(p11_->C_GetSlotInfo(slot, &info), CKR_OK);
        std::string name(reinterpret_cast<const char*>(info.slotDescription), sizeof info.slotDescription);
        // slotDescription is a fixed 64-byte, space-padded field with no NUL, so trailing spaces
        // are cut: "Virtual Reader 0" followed by padding gives "Virtual Reader 0". An all-space
        // field gives npos + 1 = 0, which is an empty name.
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }

    CK_FLAGS tokenFlags(CK_SLOT_ID slot)
    {
        CK_TOKEN_INFO info{};
        EXPECT_EQ(p11_->C_GetTokenInfo(slot, &info), CKR_OK);
        return info.flags;
    }

    std::unique_ptr<SoftHsmFixture> tokens_;
    void* module_ = nullptr;
    CK_FUNCTION_LIST* p11_ = nullptr;
    bool initialised_ = false;
};

TEST_F(JcWithTokenModule, RecyclingLeavesABlankTokenThatCanBeInitialisedAgain)
{
    const std::string reader = readerOf(0);
    ASSERT_EQ(reader, "Virtual Reader 0");
    ASSERT_TRUE(tokenFlags(0) & CKF_TOKEN_INITIALIZED);
    // Pending slot events are drained first, so the event checked after the recycle can only come
    // from the blanking. The 99 makes a changed slot id visible.
    CK_SLOT_ID event = 99;
    while (p11_->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr) == CKR_OK) {
    }

    EXPECT_EQ(terminate(reader), JC_OK);
    EXPECT_NE(callLog().find("blank=done via libbrondelp11.so"), std::string::npos) << callLog();
    EXPECT_EQ(recycleCounter(reader), std::make_pair(1, 10));

    EXPECT_FALSE(tokenFlags(0) & CKF_TOKEN_INITIALIZED) << "the token is blank";
    EXPECT_EQ(p11_->C_WaitForSlotEvent(CKF_DONT_BLOCK, &event, nullptr), CKR_OK)
        << "and the program hears of it";
    // The event names slot 0, the slot whose token was blanked.
    EXPECT_EQ(event, 0u);

    // What the program does next: initialise the recycled token.
    std::string soPin = SoftHsmFixture::soPin();
    // The PKCS#11 label is 32 space-padded bytes with no NUL; "Recycled" fills the first 8 of
    // them.
    CK_UTF8CHAR label[32];
    std::fill(std::begin(label), std::end(label), ' ');
    std::copy_n("Recycled", 8, label);
    ASSERT_EQ(p11_->C_InitToken(0, reinterpret_cast<CK_UTF8CHAR*>(soPin.data()), soPin.size(), label),
              CKR_OK);
    EXPECT_TRUE(tokenFlags(0) & CKF_TOKEN_INITIALIZED);
}

TEST_F(JcWithTokenModule, AReaderTheTokenModuleDoesNotKnowFailsTheRecycle)
{
    EXPECT_EQ(terminate("No Such Reader"), JC_E_RECYCLE_FAILED);
    EXPECT_NE(callLog().find("blank=failed"), std::string::npos) << callLog();
    // The failed lookup leaves the token in slot 0 initialised.
    EXPECT_TRUE(tokenFlags(0) & CKF_TOKEN_INITIALIZED) << "no token was touched";
}

} // namespace
