#include "tests/middleware/p11/StandInTest.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

using namespace vendorp11;

namespace {

// Masks of the four per-role PIN state flags. expectState never expects TO_BE_CHANGED, so
// including it in the mask requires that flag to be clear.
constexpr CK_FLAGS kUserStates =
    CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED | CKF_USER_PIN_TO_BE_CHANGED;
constexpr CK_FLAGS kSoStates =
    CKF_SO_PIN_COUNT_LOW | CKF_SO_PIN_FINAL_TRY | CKF_SO_PIN_LOCKED | CKF_SO_PIN_TO_BE_CHANGED;

class PinPolicyTest : public StandInTest
{
protected:
    // The credential's view and the token flags must tell the same story.
    void expectState(CK_ULONG authId, CK_ULONG tries, bool countLow, bool finalTry, bool locked,
                     const char* step)
    {
        // Labels every failure below with the step name.
        SCOPED_TRACE(step);
        // Uses its own session and closes it again. A session left open would make C_InitToken
        // report CKR_SESSION_EXISTS, as the wiping test shows, which matters in the locked-PUK
        // test.
        CK_SESSION_HANDLE session = open(0);
        CK_OBJECT_HANDLE c = credential(session, authId);
        EXPECT_EQ(ulongAttr(session, c, CKA_TRIES_REMAINING), tries);
        EXPECT_EQ(byteAttr(session, c, CKA_AUTH_COUNT_LOW), countLow ? 1 : 0);
        EXPECT_EQ(byteAttr(session, c, CKA_AUTH_FINAL_TRY), finalTry ? 1 : 0);
        EXPECT_EQ(byteAttr(session, c, CKA_AUTH_LOCKED), locked ? 1 : 0);
        p11()->C_CloseSession(session);

        const bool so = authId == CKAID_SO_PIN;
        // Example: a user credential with countLow and finalTry set expects CKF_USER_PIN_COUNT_LOW
        // | CKF_USER_PIN_FINAL_TRY and nothing else among the four user bits.
        CK_FLAGS expected = (countLow ? (so ? CKF_SO_PIN_COUNT_LOW : CKF_USER_PIN_COUNT_LOW) : 0) |
                            (finalTry ? (so ? CKF_SO_PIN_FINAL_TRY : CKF_USER_PIN_FINAL_TRY) : 0) |
                            (locked ? (so ? CKF_SO_PIN_LOCKED : CKF_USER_PIN_LOCKED) : 0);
        EXPECT_EQ(tokenInfo(0).flags & (so ? kSoStates : kUserStates), expected);
    }

    // Starts over with another reader configuration and no stored token state.
    void reconfigure(const std::string& slotLines)
    {
        // Finalising first makes the next C_Initialize read the rewritten configuration.
        ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
        // Removing the state folder drops stored counters and objects, so the new configuration
        // starts from defaults.
        std::filesystem::remove_all(fixture_->stateFolder());
        std::string text = fixture_->config();
        // Inserts slotLines directly after the [slot.0] header so they become settings of slot 0.
        // Without that header, find returns npos and replace throws std::out_of_range.
        text.replace(text.find("[slot.0]"), std::string("[slot.0]").size(), "[slot.0]\n" + slotLines);
        ASSERT_TRUE(fixture_->writeConfig(text));
        CK_C_INITIALIZE_ARGS args{};
        args.flags = CKF_OS_LOCKING_OK;
        ASSERT_EQ(p11()->C_Initialize(&args), CKR_OK);
    }
};

TEST_F(PinPolicyTest, WrongUserPinCountsDownToALockThatThePukLifts)
{
    CK_SESSION_HANDLE session = open(0);
    // Each wrong PIN costs one try. Three tries give 2 with count-low, then 1 with final-try, then
    // 0 with locked, where final-try is clear again.
    expectState(CKAID_USER_PIN, 3, false, false, false, "fresh");
    EXPECT_EQ(login(session, CKU_USER, "000000"), CKR_PIN_INCORRECT);
    expectState(CKAID_USER_PIN, 2, true, false, false, "one wrong");
    EXPECT_EQ(login(session, CKU_USER, "000000"), CKR_PIN_INCORRECT);
    expectState(CKAID_USER_PIN, 1, true, true, false, "two wrong");
    EXPECT_EQ(login(session, CKU_USER, "000000"), CKR_PIN_INCORRECT);
    expectState(CKAID_USER_PIN, 0, true, false, true, "three wrong");

    // Locked: even the right PIN is refused, without reaching the token.
    EXPECT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_PIN_LOCKED);

    // The PUK (SO PIN) sets a new user PIN, which unlocks it.
    ASSERT_EQ(login(session, CKU_SO, SoftHsmFixture::soPin()), CKR_OK);
    std::string fresh = "654321";
    // Setting a new user PIN while logged in as SO restores all three tries and clears the lock.
    ASSERT_EQ(p11()->C_InitPIN(session, reinterpret_cast<CK_UTF8CHAR_PTR>(fresh.data()), fresh.size()),
              CKR_OK);
    ASSERT_EQ(p11()->C_Logout(session), CKR_OK);
    expectState(CKAID_USER_PIN, 3, false, false, false, "unlocked");
    EXPECT_EQ(login(session, CKU_USER, fresh), CKR_OK);
    // The last-change value must be 8 bytes long and differ from eight zero characters.
    const std::string changed = bytesAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_LAST_CHANGE);
    EXPECT_EQ(changed.size(), 8u);
    EXPECT_NE(changed, "00000000");

    // The counters belong to the token and survive a restart.
    ASSERT_EQ(p11()->C_Logout(session), CKR_OK);
    // One wrong try made after logging out leaves 2 tries, and that count must survive the
    // restart.
    EXPECT_EQ(login(session, CKU_USER, "000000"), CKR_PIN_INCORRECT);
    restart();
    expectState(CKAID_USER_PIN, 2, true, false, false, "after restart");
    // A right PIN restores every try.
    session = open(0);
    EXPECT_EQ(login(session, CKU_USER, fresh), CKR_OK);
    expectState(CKAID_USER_PIN, 3, false, false, false, "right PIN");
}

TEST_F(PinPolicyTest, TransportPinIsExpiredUntilChangedInAPublicSession)
{
    // As the checks below show, the arguments are slot, credential, tries left, maximum, locked
    // and to-be-changed. Here only to-be-changed is set.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int)>("simp11_set_pin_state")(
                  0, CKAID_USER_PIN, 3, 3, 0, 1),
              0);
    EXPECT_NE(tokenInfo(0).flags & CKF_USER_PIN_TO_BE_CHANGED, 0u);
    CK_SESSION_HANDLE session = open(0);
    EXPECT_EQ(byteAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_TO_BE_CHANGED), 1);

    // The right but expired PIN is reported as CKR_PIN_EXPIRED, and the session stays public.
    EXPECT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_PIN_EXPIRED);
    CK_SESSION_INFO info{};
    ASSERT_EQ(p11()->C_GetSessionInfo(session, &info), CKR_OK);
    EXPECT_EQ(info.state, static_cast<CK_ULONG>(CKS_RW_PUBLIC_SESSION)); // the transport PIN unlocks nothing

    std::string oldPin = SoftHsmFixture::userPin();
    std::string newPin = "24680";
    // The PIN can be changed from the public session by giving the old one, which clears the flag
    // on both the token and the credential.
    ASSERT_EQ(p11()->C_SetPIN(session, reinterpret_cast<CK_UTF8CHAR_PTR>(oldPin.data()), oldPin.size(),
                              reinterpret_cast<CK_UTF8CHAR_PTR>(newPin.data()), newPin.size()),
              CKR_OK);
    EXPECT_EQ(tokenInfo(0).flags & CKF_USER_PIN_TO_BE_CHANGED, 0u);
    EXPECT_EQ(byteAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_TO_BE_CHANGED), 0);
    EXPECT_EQ(login(session, CKU_USER, newPin), CKR_OK);
}

TEST_F(PinPolicyTest, WrongOldPinAndWrongPukCountTheirOwnCredential)
{
    CK_SESSION_HANDLE session = open(0);
    std::string wrong = "999999";
    std::string newPin = "24680";
    // A wrong old PIN in C_SetPIN costs the user PIN a try, taking it from 3 to 2.
    EXPECT_EQ(p11()->C_SetPIN(session, reinterpret_cast<CK_UTF8CHAR_PTR>(wrong.data()), wrong.size(),
                              reinterpret_cast<CK_UTF8CHAR_PTR>(newPin.data()), newPin.size()),
              CKR_PIN_INCORRECT);
    expectState(CKAID_USER_PIN, 2, true, false, false, "change with a wrong old PIN");

    // A wrong SO login costs only the SO credential a try, taking it from its maximum of 10 to 9,
    // while the user credential stays at 2.
    EXPECT_EQ(login(session, CKU_SO, "00000000"), CKR_PIN_INCORRECT);
    expectState(CKAID_SO_PIN, 9, true, false, false, "one wrong PUK");
    expectState(CKAID_USER_PIN, 2, true, false, false, "user PIN untouched");
}

TEST_F(PinPolicyTest, LockedPukRefusesTokenInitialisation)
{
    // Puts the SO credential at 0 of 10 tries and locked.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int)>("simp11_set_pin_state")(
                  0, CKAID_SO_PIN, 0, 10, 1, 0),
              0);
    expectState(CKAID_SO_PIN, 0, true, false, true, "PUK locked");
    unsigned char label[32];
    // The C_InitToken label is 32 bytes, space-padded and not null-terminated.
    std::memset(label, ' ', sizeof(label));
    std::string so = SoftHsmFixture::soPin();
    EXPECT_EQ(p11()->C_InitToken(0, reinterpret_cast<CK_UTF8CHAR_PTR>(so.data()), so.size(), label),
              CKR_PIN_LOCKED);
}

TEST_F(PinPolicyTest, CredentialObjectsCarryTheConfiguredFacts)
{
    // Extra credentials 3 and 4, a vendor credential, a 300 time-out and 5 user tries, giving five
    // credential objects in all.
    reconfigure("extraCredentials = 3,4\nvendorCredential = 1\ntimeout = 300\nuserTries = 5\n");
    CK_SESSION_HANDLE session = open(0);
    const CK_ULONG cls = CKO_AUTH_OBJECT;
    auto all = find(session, {attr(CKA_CLASS, cls)});
    ASSERT_EQ(all.size(), 5u); // visible before any log-in

    struct
    {
        CK_ULONG authId;
        CK_ULONG maxTries;
        int initialised;
    } rows[] = {{CKAID_SO_PIN, 10, 1}, {CKAID_USER_PIN, 5, 1}, {3, 5, 1}, {4, 5, 1}, {CKAID_VENDOR, 5, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.authId);
        CK_OBJECT_HANDLE c = credential(session, row.authId);
        EXPECT_EQ(ulongAttr(session, c, CKA_CLASS), CKO_AUTH_OBJECT);
        EXPECT_EQ(ulongAttr(session, c, CKA_AUTH_ID), row.authId);
        EXPECT_EQ(ulongAttr(session, c, CKA_MAX_TRY), row.maxTries);
        EXPECT_EQ(ulongAttr(session, c, CKA_TRIES_REMAINING), row.maxTries);
        EXPECT_EQ(ulongAttr(session, c, CKA_AUTH_TIMEOUT), 300u);
        EXPECT_EQ(byteAttr(session, c, CKA_AUTH_INITIALIZED), row.initialised);
        EXPECT_EQ(byteAttr(session, c, CKA_AUTH_TO_BE_CHANGED), 0);
        EXPECT_EQ(byteAttr(session, c, CKA_PRIVATE), 0);
    }
    // Every credential attribute the program reads is there, in one template.
    CK_OBJECT_HANDLE user = credential(session, CKAID_USER_PIN);
    unsigned char bytes[8] = {};
    CK_ULONG numbers[5] = {};
    // One template reads eight 1-byte flags and three CK_ULONG values; all must be present for the
    // call to return CKR_OK.
    CK_ATTRIBUTE all11[] = {
        {CKA_AUTH_FLAG04, &bytes[0], 1},
        {CKA_AUTH_FLAG05, &bytes[1], 1},
        {CKA_AUTH_COUNT_LOW, &bytes[2], 1},
        {CKA_AUTH_FINAL_TRY, &bytes[3], 1},
        {CKA_AUTH_LOCKED, &bytes[4], 1},
        {CKA_AUTH_TO_BE_CHANGED, &bytes[5], 1},
        {CKA_AUTH_FLAG0E, &bytes[6], 1},
        {CKA_AUTH_INITIALIZED, &bytes[7], 1},
        {CKA_AUTH_VALUE12, &numbers[0], sizeof(CK_ULONG)},
        {CKA_MAX_TRY, &numbers[1], sizeof(CK_ULONG)},
        {CKA_TRIES_REMAINING, &numbers[2], sizeof(CK_ULONG)},
    };
    EXPECT_EQ(p11()->C_GetAttributeValue(session, user, all11, 11), CKR_OK);
    CK_ATTRIBUTE pair[] = {{CKA_AUTH_VALUE1A, &numbers[3], sizeof(CK_ULONG)},
                           {CKA_AUTH_VALUE1B, &numbers[4], sizeof(CK_ULONG)}};
    EXPECT_EQ(p11()->C_GetAttributeValue(session, user, pair, 2), CKR_OK);

    // A class value of the wrong width finds nothing, as on the maker's module.
    std::uint32_t narrow = CKO_AUTH_OBJECT;
    CK_ATTRIBUTE narrowClass{CKA_CLASS, &narrow, sizeof(narrow)};
    EXPECT_TRUE(find(session, {narrowClass}).empty());

    // The PIN time-out is writable and kept; other credential facts are not writable.
    CK_ULONG minutes = 600;
    CK_ATTRIBUTE timeout = attr(CKA_AUTH_TIMEOUT, minutes);
    // Only the time-out is writable. Tries remaining is read-only, the credential cannot be
    // destroyed, and the new 600 must survive a restart.
    ASSERT_EQ(p11()->C_SetAttributeValue(session, user, &timeout, 1), CKR_OK);
    CK_ULONG tries = 9;
    CK_ATTRIBUTE triesAttr = attr(CKA_TRIES_REMAINING, tries);
    EXPECT_EQ(p11()->C_SetAttributeValue(session, user, &triesAttr, 1), CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(p11()->C_DestroyObject(session, user), CKR_ACTION_PROHIBITED);
    restart();
    session = open(0);
    EXPECT_EQ(ulongAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_TIMEOUT), 600u);
}

TEST_F(PinPolicyTest, NewPinOutsideTheConfiguredLengthIsInvalid)
{
    ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
    std::string text = fixture_->config();
    // 8 is the length of "[module]", so the header is replaced by itself followed by the two
    // limits.
    text.replace(text.find("[module]"), 8, "[module]\nminPinLen = 5\nmaxPinLen = 8\n");
    ASSERT_TRUE(fixture_->writeConfig(text));
    ASSERT_EQ(p11()->C_Initialize(nullptr), CKR_OK);
    CK_TOKEN_INFO info = tokenInfo(0);
    EXPECT_EQ(info.ulMinPinLen, 5u);
    EXPECT_EQ(info.ulMaxPinLen, 8u);

    CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    std::string oldPin = SoftHsmFixture::userPin();
    // "1234" has 4 characters, one below the minimum of 5, and "123456789" has 9, one above the
    // maximum of 8; both must be refused.
    for (std::string newPin : {"1234", "123456789"}) {
        EXPECT_EQ(p11()->C_SetPIN(session, reinterpret_cast<CK_UTF8CHAR_PTR>(oldPin.data()), oldPin.size(),
                                  reinterpret_cast<CK_UTF8CHAR_PTR>(newPin.data()), newPin.size()),
                  CKR_PIN_INVALID)
            << newPin;
    }
}

TEST_F(PinPolicyTest, RecycledTokenIsBlankUntilInitialised)
{
    auto blank = control<int (*)(const char*)>("simp11_blank_token");
    // An unknown reader name returns -1 and changes nothing.
    EXPECT_EQ(blank("No Such Reader"), -1);
    const std::string oldSerial(reinterpret_cast<char*>(tokenInfo(0).serialNumber), 16);
    // This session is opened before blanking so the test can check that blanking invalidates it.
    CK_SESSION_HANDLE stale = open(0);
    ASSERT_EQ(blank("Virtual Reader 0"), 0);

    // Starting at 99 makes it visible that the non-blocking wait reports slot 0 as changed.
    CK_SLOT_ID slot = 99;
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    EXPECT_EQ(slot, 0u);
    CK_SESSION_INFO info;
    EXPECT_EQ(p11()->C_GetSessionInfo(stale, &info), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(tokenInfo(0).flags & CKF_TOKEN_INITIALIZED, 0u);

    // Initialising the blank token takes any PUK and gives a new token in the same reader.
    std::string puk = "87654321";
    unsigned char label[32];
    std::memset(label, ' ', sizeof(label));
    std::memcpy(label, "Fresh", 5);
    ASSERT_EQ(p11()->C_InitToken(0, reinterpret_cast<CK_UTF8CHAR_PTR>(puk.data()), puk.size(), label),
              CKR_OK);
    CK_TOKEN_INFO fresh = tokenInfo(0);
    EXPECT_NE(fresh.flags & CKF_TOKEN_INITIALIZED, 0u);
    // A fresh token has no user PIN until C_InitPIN sets one, and its serial differs from the old
    // token's.
    EXPECT_EQ(fresh.flags & CKF_USER_PIN_INITIALIZED, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fresh.label), 5), "Fresh");
    EXPECT_NE(std::string(reinterpret_cast<char*>(fresh.serialNumber), 16), oldSerial);

    CK_SESSION_HANDLE session = open(0);
    EXPECT_EQ(byteAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_INITIALIZED), 0);
    ASSERT_EQ(login(session, CKU_SO, puk), CKR_OK);
    std::string pin = "112233";
    ASSERT_EQ(p11()->C_InitPIN(session, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size()), CKR_OK);
    EXPECT_EQ(byteAttr(session, credential(session, CKAID_USER_PIN), CKA_AUTH_INITIALIZED), 1);
    ASSERT_EQ(p11()->C_Logout(session), CKR_OK);
    EXPECT_EQ(login(session, CKU_USER, pin), CKR_OK);

    // The reader keeps its new token across a restart; the other blank reader is still blank.
    restart();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tokenInfo(0).label), 5), "Fresh");
    // Slot 1 must still be uninitialised after the restart.
    EXPECT_EQ(tokenInfo(1).flags & CKF_TOKEN_INITIALIZED, 0u);
}

TEST_F(PinPolicyTest, WipingATokenResetsItsCredentialsAndDropsItsOwnObjects)
{
    // Puts a token in slot 2 and locks its user PIN at 0 of 3 tries.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(2, nullptr), 0);
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int)>("simp11_set_pin_state")(
                  2, CKAID_USER_PIN, 0, 3, 1, 0),
              0);
    EXPECT_NE(tokenInfo(2).flags & CKF_USER_PIN_LOCKED, 0u);
    const std::string serial(reinterpret_cast<char*>(tokenInfo(2).serialNumber), 16);

    CK_SESSION_HANDLE session = open(2);
    const CK_ULONG cls = CKO_CERTIFICATE;
    const CK_ULONG type = CKC_X_509_ATTR_CERT;
    const CK_BBOOL yes = CK_TRUE;
    const std::string value = std::string("\x30\x03\x02\x01\x07", 5);
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, cls), attr(CKA_TOKEN, yes), attr(CKA_CERTIFICATE_TYPE, type),
                            attr(CKA_VALUE, value)};
    CK_OBJECT_HANDLE ac = 0;
    // An attribute certificate is created in a public session so the test can check that wiping
    // removes it.
    ASSERT_EQ(p11()->C_CreateObject(session, templ, 4, &ac), CKR_OK);

    unsigned char label[32];
    std::memset(label, ' ', sizeof(label));
    std::memcpy(label, "Wiped", 5);
    std::string puk = SoftHsmFixture::soPin();
    auto initToken = [&] {
        return p11()->C_InitToken(2, reinterpret_cast<CK_UTF8CHAR_PTR>(puk.data()), puk.size(), label);
    };
    // Initialisation is refused while any session on the slot is open, and succeeds once all of
    // them are closed.
    EXPECT_EQ(initToken(), CKR_SESSION_EXISTS);
    ASSERT_EQ(p11()->C_CloseAllSessions(2), CKR_OK);
    ASSERT_EQ(initToken(), CKR_OK);

    CK_TOKEN_INFO wiped = tokenInfo(2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wiped.label), 5), "Wiped");
    // Unlike blanking, wiping keeps the serial number.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wiped.serialNumber), 16), serial);
    EXPECT_EQ(wiped.flags & (CKF_USER_PIN_INITIALIZED | kUserStates), 0u);
    session = open(2);
    CK_OBJECT_HANDLE user = credential(session, CKAID_USER_PIN);
    // The user credential is back at 3 tries, unlocked and uninitialised, and the created
    // certificate is gone.
    EXPECT_EQ(ulongAttr(session, user, CKA_TRIES_REMAINING), 3u);
    EXPECT_EQ(byteAttr(session, user, CKA_AUTH_LOCKED), 0);
    EXPECT_EQ(byteAttr(session, user, CKA_AUTH_INITIALIZED), 0);
    EXPECT_TRUE(find(session, {attr(CKA_CLASS, cls), attr(CKA_CERTIFICATE_TYPE, type)}).empty());
}

} // namespace
