#include "token/TokenCall.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ApplicationQuit.h"
#include "tests/support/WaitUntil.h"
#include "token/ThreadHandover.h"

using KeysteadTest::ApplicationQuit;
using KeysteadTest::waitUntil;

namespace {

// What became of one call's result.
struct Outcome
{
    std::atomic<int> finished{0};
    std::atomic<int> dropped{0};
    std::atomic<bool> droppedOffGuiThread{false};
};

// Starts a call whose work waits for `go` and gives 7.
void startCall(TokenCall& call, QSemaphore& go, const std::shared_ptr<Outcome>& outcome)
{
    ASSERT_TRUE(call.start<int>(
        [&go] {
            go.acquire();
            return 7;
        },
        [outcome](int result) { outcome->finished += result; },
        [outcome](int result) {
            outcome->dropped += result;
            outcome->droppedOffGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        }));
}

// An owner that goes (a dialog closed mid-read) does not wait: its call finishes on its own thread
// and the result is dropped, off the GUI thread, whether the owner went while the work ran or after
// it had ended but before its result was taken. A result that was taken is never dropped.
TEST(TokenCall, AnOwnerThatGoesFirstNeitherWaitsNorGetsTheResult)
{
    ThreadHandover::joinAll();
    struct Row
    {
        const char* name;
        // Whether the work ends before the owner goes, and whether its result was taken then.
        bool endedFirst;
        bool taken;
    };
    const Row rows[] = {
        {"the owner goes while the work runs", false, false},
        {"the owner goes after the work ended, before its result was taken", true, false},
        {"the owner goes after it took the result", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QSemaphore go;
        auto outcome = std::make_shared<Outcome>();
        auto call = std::make_unique<TokenCall>();
        startCall(*call, go, outcome);
        if (row.endedFirst) {
            go.release();
            // Waited for without handling events: the result, on its way to this thread, is not
            // taken meanwhile.
            call->waitForWork();
            if (row.taken) {
                ASSERT_TRUE(waitUntil([&] { return outcome->finished == 7; }));
            }
        }
        call.reset();
        if (!row.endedFirst) {
            // Gone while the work still waits: it is the token layer's to join.
            EXPECT_EQ(ThreadHandover::pending(), 1);
            EXPECT_EQ(outcome->dropped, 0);
        }
        go.release();
        ThreadHandover::joinAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome->finished, row.taken ? 7 : 0);
        EXPECT_EQ(outcome->dropped, row.taken ? 0 : 7);
        EXPECT_EQ(outcome->droppedOffGuiThread, !row.taken);
    }
}

// Once the application is told to quit every event loop returns at once; the call's own result is
// still what comes back, never an unset value.
TEST(TokenCall, RunAndWaitGivesTheWorksResultAfterAQuit)
{
    ApplicationQuit quit;
    QSemaphore go;
    // The quit comes while the work runs; the work goes on only after it.
    QTimer::singleShot(0, [&] {
        quit.now();
        go.release();
    });
    const int result = TokenCall::runAndWait<int>([&go] {
        go.acquire();
        return 0xA0;
    });
    EXPECT_TRUE(quit.told());
    EXPECT_EQ(result, 0xA0);
}

} // namespace
