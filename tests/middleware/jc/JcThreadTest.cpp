/*
 * Stress test in which eight caller threads each run 30 rounds against the JC library. Meanwhile a
 * controller thread keeps rewriting the shared reader's card information, its secure-messaging
 * data and the table version. Each round makes five table calls: two recycles, an IsAJavaCard, a
 * card-information read and a secure-messaging read. Any failed or torn reply increments an atomic
 * counter. After the threads stop, the line count of the call log and each recycle counter must
 * match the exact totals.
 */
#include "tests/middleware/jc/JcFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using JcThreads = JcFixture;

// The program calls the library from the GUI thread and from workers while tests change its state.
// Every thread recycles its own card and a shared one; afterwards each counter must show every
// recycle exactly once, and every reply seen in between must have been whole.
TEST_F(JcThreads, ConcurrentCallersAndControl)
{
    constexpr int threads = 8;
    constexpr int rounds = 30;
    const std::string shared = "Shared Reader";
    auto setRecycle = control<decltype(&simjc_set_recycle)>("simjc_set_recycle");
    // A maximum of 255 leaves room: the shared reader takes 8 × 30 = 240 recycles, so
    // JC_E_RECYCLE_LIMIT never occurs.
    ASSERT_EQ(setRecycle(shared.c_str(), 0, 255), 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(setRecycle(("Reader " + std::to_string(t)).c_str(), 0, 255), 0);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> badReplies{0};
    auto setInfo = control<decltype(&simjc_set_card_info)>("simjc_set_card_info");
    auto setSm = control<decltype(&simjc_set_secure_messaging)>("simjc_set_secure_messaging");
    auto setVersion = control<decltype(&simjc_set_version)>("simjc_set_version");
    const unsigned char infoA[] = {'a', 'a', 'a', 'a'};
    const unsigned char infoB[] = {'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b'};
    // The shared reader gets card information before any thread starts, so even the first read has
    // a whole value.
    ASSERT_EQ(setInfo(shared.c_str(), infoA, sizeof infoA), 0);
    std::thread controller([&] {
        const unsigned char smA[] = {0x03, 0x04, 0x00, 0x00, 0x00, 0x06};
        const unsigned char smB[] = {0x03, 0x02, 0x00, 0xFF};
        for (unsigned i = 0; !stop.load(); ++i) {
            // Odd rounds write four 'a' bytes and even rounds write eight 'b' bytes; a torn reply
            // would mix them or carry the wrong length.
            setInfo(shared.c_str(), i % 2 ? infoA : infoB, i % 2 ? sizeof infoA : sizeof infoB);
            setSm(shared.c_str(), i % 2 ? smA : smB, i % 2 ? sizeof smA : sizeof smB);
            // The version alternates between 8 and 9. Both are 8 or more, so applet information
            // stays available throughout.
            setVersion(8 + i % 2);
            std::this_thread::yield();
        }
    });

    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            const std::string own = "Reader " + std::to_string(t);
            for (int r = 0; r < rounds; ++r) {
                if (terminate(own) != JC_OK || terminate(shared) != JC_OK) {
                    ++badReplies;
                }
                int isJavaCard = 0, initialised = 0;
                if (isAJavaCard(shared, &isJavaCard, &initialised) != JC_OK || isJavaCard != 1) {
                    ++badReplies;
                }
                // Card information is either of the two values, never a mix.
                unsigned char info[16];
                JC_ULONG len = sizeof info;
                // A whole reply has identical bytes, with length 4 for 'a' or 8 for 'b'. For
                // example, "aaaabbbb" with length 8 fails the all_of check.
                if (getCardInfo(shared, info, &len) != JC_OK ||
                    !std::all_of(info, info + len, [&](unsigned char c) { return c == info[0]; }) ||
                    len != (info[0] == 'a'   ? 4u
                            : info[0] == 'b' ? 8u
                                             : 0u)) {
                    ++badReplies;
                }
                const unsigned char* sm = nullptr;
                len = sizeof sm;
                // For secure messaging the buffer receives a pointer to the data, and len then
                // holds the data's length. The check needs sm[1] + 2 == len: 4 + 2 = 6 for smA,
                // and 2 + 2 = 4 for smB.
                if (getAppletInfo(shared, JC_APPLET_SECURE_MESSAGING, reinterpret_cast<unsigned char*>(&sm),
                                  &len) != JC_OK ||
                    sm == nullptr || sm[0] != 0x03 || sm[1] + 2u != len) {
                    ++badReplies;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    // The controller is stopped only after all callers have joined, so the state keeps changing
    // for the whole run.
    stop = true;
    controller.join();

    const std::string log = callLog();
    // 8 threads × 30 rounds × 5 calls = 1200 lines, so the control calls add no lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), threads * rounds * 5) << "one line per call";

    EXPECT_EQ(badReplies.load(), 0);
    // The shared reader is recycled once per round by every thread, 8 × 30 = 240 times; each own
    // reader is recycled 30 times.
    EXPECT_EQ(recycleCounter(shared), std::make_pair(threads * rounds, 255));
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(recycleCounter("Reader " + std::to_string(t)), std::make_pair(rounds, 255)) << t;
    }
}

} // namespace
