#include "tests/middleware/p11/StandInTest.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vendorp11;

namespace {

using ThreadTest = StandInTest;

// Callers on several threads at once, as in the program: the GUI reading tokens and credentials,
// workers signing, the slot watcher blocked in the wait, a reader whose token comes and goes.
TEST_F(ThreadTest, ConcurrentCallersEachGetTheirOwnAnswers)
{
    // PKCS #11 login state is shared by all of an application's sessions with a token. Keeping
    // this session open and logged in lets the workers' new sessions sign with the private key.
    CK_SESSION_HANDLE keeper = open(0);
    ASSERT_EQ(login(keeper, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    const CK_ULONG privClass = CKO_PRIVATE_KEY;
    auto keys = find(keeper, {attr(CKA_CLASS, privClass)});
    // The token holds exactly one private key, and its handle is used by every signing thread.
    ASSERT_EQ(keys.size(), 1u);
    const CK_OBJECT_HANDLE key = keys[0];

    std::atomic<int> failures{0};
    auto expectOk = [&](CK_RV rv) {
        if (rv != CKR_OK) {
            ++failures;
        }
    };

    std::atomic<int> events{0};
    // Waits until a call returns something other than CKR_OK, which finalising causes, and counts
    // each event in between.
    auto watcher = std::async(std::launch::async, [&] {
        for (;;) {
            CK_SLOT_ID slot = 0;
            CK_RV rv = p11()->C_WaitForSlotEvent(0, &slot, nullptr);
            if (rv != CKR_OK) {
                return rv;
            }
            ++events;
            CK_SLOT_INFO info;
            p11()->C_GetSlotInfo(slot, &info);
        }
    });

    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CK_SESSION_HANDLE s = 0;
                expectOk(p11()->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s));
                CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
                // Only the first byte varies with the round; the rest are zero.
                unsigned char data[32] = {static_cast<unsigned char>(i)};
                unsigned char signature[256];
                CK_ULONG length = sizeof(signature);
                expectOk(p11()->C_SignInit(s, &mechanism, key));
                expectOk(p11()->C_Sign(s, data, sizeof(data), signature, &length));
                const CK_ULONG certClass = CKO_CERTIFICATE;
                CK_ATTRIBUTE templ = attr(CKA_CLASS, certClass);
                CK_OBJECT_HANDLE found[8];
                CK_ULONG n = 0;
                expectOk(p11()->C_FindObjectsInit(s, &templ, 1));
                expectOk(p11()->C_FindObjects(s, found, 8, &n));
                expectOk(p11()->C_FindObjectsFinal(s));
                // Slot 0's token holds two certificates, so any other count is a wrong answer.
                if (n != 2) {
                    ++failures;
                }
                expectOk(p11()->C_CloseSession(s));
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            CK_TOKEN_INFO info;
            expectOk(p11()->C_GetTokenInfo(0, &info));
            CK_SESSION_HANDLE s = 0;
            expectOk(p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &s));
            const CK_ULONG cls = CKO_AUTH_OBJECT;
            const CK_ULONG id = CKAID_USER_PIN;
            CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, cls), attr(CKA_AUTH_ID, id)};
            CK_OBJECT_HANDLE c = 0;
            CK_ULONG n = 0;
            expectOk(p11()->C_FindObjectsInit(s, templ, 2));
            expectOk(p11()->C_FindObjects(s, &c, 1, &n));
            expectOk(p11()->C_FindObjectsFinal(s));
            CK_ULONG tries = 0;
            CK_ATTRIBUTE read{CKA_TRIES_REMAINING, &tries, sizeof(tries)};
            expectOk(p11()->C_GetAttributeValue(s, c, &read, 1));
            expectOk(p11()->C_CloseSession(s));
        }
    });
    auto insert = control<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token");
    auto remove = control<int (*)(CK_SLOT_ID)>("simp11_remove_token");
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Each round is one insert and one removal, so kRounds rounds should yield 2 * kRounds
            // slot events.
            if (insert(2, nullptr) != 0 || remove(2) != 0) {
                ++failures;
            }
            CK_TOKEN_INFO info;
            p11()->C_GetTokenInfo(2, &info); // either answer is right while the token moves
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);

    // Finalising drops the events the watcher has not taken yet; on a loaded machine it may still
    // be reading the slot of an earlier one, so let it take every event first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.load() < 2 * kRounds && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
    ASSERT_EQ(watcher.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(watcher.get(), CKR_CRYPTOKI_NOT_INITIALIZED);
    // 25 rounds must give exactly 50 events, none lost and none repeated.
    EXPECT_EQ(events.load(), 2 * kRounds);
}

} // namespace
