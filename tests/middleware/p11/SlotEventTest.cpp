#include "tests/middleware/p11/StandInTest.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace vendorp11;

namespace {

// PKCS #11 pads fixed-width text fields with blanks, and this drops the trailing ones. An
// all-blank field gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string text(const unsigned char* field, size_t size)
{
    std::string s(reinterpret_cast<const char*>(field), size);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

using SlotEventTest = StandInTest;

// A mask of PIN-state bits that the ready and the blank token must both show clear.
constexpr CK_FLAGS kPinStates = 0xF0000 | 0xF00000;

TEST_F(SlotEventTest, ListsTheConfiguredReadersWithStableIds)
{
    CK_SLOT_ID ids[8];
    CK_ULONG n = 0;
    // With a null list, only the count is returned.
    ASSERT_EQ(p11()->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    EXPECT_EQ(n, 3u);
    n = 1;
    // A one-entry buffer for three slots fails, and n is set to the count needed.
    EXPECT_EQ(p11()->C_GetSlotList(CK_FALSE, ids, &n), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 3u);
    n = 8;
    ASSERT_EQ(p11()->C_GetSlotList(CK_FALSE, ids, &n), CKR_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(ids[2], 2u);
    n = 8;
    // Only slots with a token present are counted here.
    ASSERT_EQ(p11()->C_GetSlotList(CK_TRUE, ids, &n), CKR_OK);
    EXPECT_EQ(n, 2u); // reader 2's token is out

    struct
    {
        CK_SLOT_ID slot;
        const char* reader;
        bool present;
    } rows[] = {{0, "Virtual Reader 0", true}, {1, "Virtual Reader 1", true}, {2, "Virtual Reader 2", false}};
    for (const auto& row : rows) {
        CK_SLOT_INFO info = slotInfo(row.slot);
        EXPECT_EQ(text(info.slotDescription, 64), row.reader);
        EXPECT_EQ((info.flags & CKF_TOKEN_PRESENT) != 0, row.present) << row.slot;
        EXPECT_NE(info.flags & CKF_REMOVABLE_DEVICE, 0u);
        EXPECT_EQ(info.flags & CKF_READER_ABSENT, 0u);
    }
    CK_SLOT_INFO info;
    // Only ids 0 to 2 are configured, so 7 is rejected.
    EXPECT_EQ(p11()->C_GetSlotInfo(7, &info), CKR_SLOT_ID_INVALID);
}

TEST_F(SlotEventTest, TokenInfoOfReadyBlankAndAbsentTokens)
{
    CK_TOKEN_INFO ready = tokenInfo(0);
    EXPECT_EQ(text(ready.label, 32), "Demo Token");
    EXPECT_EQ(text(ready.model, 16), "Virtual Token");
    EXPECT_EQ(ready.flags & (CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED),
              CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED);
    EXPECT_EQ(ready.flags & kPinStates, 0u);

    // The backend reports a blank token as SO-locked and to be changed; a blank token is neither.
    CK_TOKEN_INFO blank = tokenInfo(1);
    EXPECT_EQ(text(blank.label, 32), "Blank Token");
    EXPECT_EQ(blank.flags & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(blank.flags & kPinStates, 0u);

    CK_TOKEN_INFO none;
    // An absent token refuses both its information and new sessions.
    EXPECT_EQ(p11()->C_GetTokenInfo(2, &none), CKR_TOKEN_NOT_PRESENT);
    CK_SESSION_HANDLE session;
    EXPECT_EQ(p11()->C_OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_TOKEN_NOT_PRESENT);
}

TEST_F(SlotEventTest, InsertAndRemoveWakeTheWaiterWithTheSlot)
{
    // 99 is not a configured slot, so a later value of 2 shows the call wrote it. With nothing
    // queued, a non-blocking wait returns CKR_NO_EVENT.
    CK_SLOT_ID slot = 99;
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_NO_EVENT);

    auto waiter = std::async(std::launch::async, [this] {
        CK_SLOT_ID s = 99;
        CK_RV rv = p11()->C_WaitForSlotEvent(0, &s, nullptr);
        return std::make_pair(rv, s);
    });
    // Putting a token into reader 2 must wake the blocked waiter. With no label given, the token
    // that appears is Spare Token.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(2, nullptr), 0);
    // Waits at most 20 seconds for the woken call to return.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [rv, s] = waiter.get();
    EXPECT_EQ(rv, CKR_OK);
    EXPECT_EQ(s, 2u);
    EXPECT_NE(slotInfo(2).flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_EQ(text(tokenInfo(2).label, 32), "Spare Token");

    // Removal closes the slot's sessions; the event is queued for the next wait.
    CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(control<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0), 0);
    CK_SESSION_INFO info;
    EXPECT_EQ(p11()->C_GetSessionInfo(session, &info), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_TOKEN_NOT_PRESENT);
    EXPECT_EQ(slotInfo(0).flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    // The event is delivered once; the next non-blocking wait finds nothing.
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_NO_EVENT);
}

TEST_F(SlotEventTest, ReaderAbsentBitFollowsTheReader)
{
    auto setReader = control<int (*)(CK_SLOT_ID, int)>("simp11_set_reader_present");
    // The second argument 0 disconnects reader 0, and 1 below connects it again.
    ASSERT_EQ(setReader(0, 0), 0);
    CK_SLOT_INFO gone = slotInfo(0);
    EXPECT_NE(gone.flags & CKF_READER_ABSENT, 0u);
    EXPECT_EQ(gone.flags & CKF_TOKEN_PRESENT, 0u); // the token left with its reader
    CK_ULONG n = 0;
    ASSERT_EQ(p11()->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    EXPECT_EQ(n, 3u); // the slot stays listed

    ASSERT_EQ(setReader(0, 1), 0);
    CK_SLOT_INFO back = slotInfo(0);
    EXPECT_EQ(back.flags & CKF_READER_ABSENT, 0u);
    EXPECT_NE(back.flags & CKF_TOKEN_PRESENT, 0u);
    CK_SLOT_ID slot = 99;
    // Both changes left an event for slot 0, and they are delivered one per wait.
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_OK);
    EXPECT_EQ(slot, 0u);
}

TEST_F(SlotEventTest, FinalizeWakesABlockedWaiter)
{
    auto waiter = std::async(std::launch::async, [this] {
        CK_SLOT_ID s = 99;
        return p11()->C_WaitForSlotEvent(0, &s, nullptr);
    });
    // Whether the waiter is already blocked or only about to wait once its call has come in,
    // finalising must release it.
    for (int look = 0; look < 4000 && callLog().find("C_WaitForSlotEvent") == std::string::npos; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(callLog().find("C_WaitForSlotEvent"), std::string::npos);
    ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The released wait, and any call after finalising, report the library as not initialised.
    EXPECT_EQ(waiter.get(), CKR_CRYPTOKI_NOT_INITIALIZED);
    CK_SLOT_ID s;
    EXPECT_EQ(p11()->C_WaitForSlotEvent(CKF_DONT_BLOCK, &s, nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
}

TEST_F(SlotEventTest, UnrecognisedTokenAndSettableModel)
{
    // Marking slot 0's token as unrecognised makes token information and new sessions fail, and 0
    // clears the mark.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, int)>("simp11_set_unrecognised")(0, 1), 0);
    CK_TOKEN_INFO info;
    EXPECT_EQ(p11()->C_GetTokenInfo(0, &info), CKR_TOKEN_NOT_RECOGNIZED);
    CK_SESSION_HANDLE session;
    EXPECT_EQ(p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session),
              CKR_TOKEN_NOT_RECOGNIZED);
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, int)>("simp11_set_unrecognised")(0, 0), 0);

    // The model is exactly 16 characters, the full field width, with inner blanks. It is compared
    // raw, not through text(), so every byte counts.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_set_model")(0, "CX01TU  04    C0"), 0);
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_set_manufacturer")(0, "Maker"), 0);
    info = tokenInfo(0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.model), 16), "CX01TU  04    C0");
    EXPECT_EQ(text(info.manufacturerID, 32), "Maker");
    // 17 characters do not fit the 16-byte model field, so the setter refuses with -1.
    EXPECT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_set_model")(0, "seventeen chars!!"), -1);
}

TEST_F(SlotEventTest, SessionsReportTheVirtualSlotAndTokenMoves)
{
    CK_SESSION_HANDLE session = open(0);
    CK_SESSION_INFO info{};
    ASSERT_EQ(p11()->C_GetSessionInfo(session, &info), CKR_OK);
    EXPECT_EQ(info.slotID, 0u);
    // open() asks for a read-write session and no one has logged in, hence the RW public state.
    EXPECT_EQ(info.state, static_cast<CK_ULONG>(CKS_RW_PUBLIC_SESSION));

    // Another token goes into reader 1 (by label); the blank token there is gone.
    ASSERT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(1, "Spare Token"), 0);
    EXPECT_EQ(text(tokenInfo(1).label, 32), "Spare Token");
    // An unknown label, and slot 9 beyond the three readers, both fail with -1.
    EXPECT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(1, "No Such Token"), -1);
    EXPECT_EQ(control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(9, nullptr), -1);
}

} // namespace
