#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "tests/support/LogCapture.h"
#include "tests/token/TokenStandInTest.h"
#include "token/QKSUThread.h"
#include "token/SlotEventStatus.h"

namespace {

// Until the condition holds, looking every few milliseconds (this thread runs no event loop for the
// watcher); false when it still does not after 20 s.
bool pollUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

using SetReader = int (*)(CK_SLOT_ID, int);
using SlotCommand = int (*)(CK_SLOT_ID);

class QKSUThreadTest : public TokenStandInTest
{
protected:
    // Starts the watcher, runs the action once it waits, and waits for the run to end.
    bool runOnce(QKSUThread& watcher, const std::function<void()>& action)
    {
        clearLog();
        watcher.start();
        waitUntilWaiting(1);
        action();
        return watcher.wait(20000);
    }

    // Until the module has seen `calls` slot-event waits since the log was cleared: the action
    // must not race the wait, or the event would only be found queued.
    void waitUntilWaiting(int calls)
    {
        pollUntil([calls] { return countCalls(callLog(), "C_WaitForSlotEvent") >= calls; });
    }
};

struct EventRow
{
    const char* name;
    // Before the watcher takes its snapshot.
    std::function<void()> before;
    // While it waits.
    std::function<void()> action;
    CK_SLOT_ID slot;
    int status;
    // Slot-information reads that fail while the snapshot is taken.
    int failedSnapshotReads = 0;
};

TEST_F(QKSUThreadTest, StatusOfEachKindOfSlotEvent)
{
    auto setReader = control<SetReader>("simp11_set_reader_present");
    auto remove = control<SlotCommand>("simp11_remove_token");
    auto post = control<SlotCommand>("simp11_post_event");
    const EventRow rows[] = {
        {"token into an empty reader", [] {}, [] { insertToken(2); }, 2, SlotTokenInserted},
        {"token pulled out", [] {}, [&] { remove(0); }, 0, SlotTokenRemoved},
        {"token leaves with its reader", [] {}, [&] { setReader(0, 0); }, 0,
         SlotTokenRemoved | SlotReaderRemoved},
        {"reader comes back with its token", [&] { setReader(0, 0); }, [&] { setReader(0, 1); }, 0,
         SlotTokenInserted | SlotReaderInserted},
        {"event for an empty reader", [] {}, [&] { post(2); }, 2, SlotNoChange},
        {"event for a token that is still there", [] {}, [&] { post(0); }, 0, SlotTokenPresent},
        // The first slot read of the snapshot fails: slot 0 counts as all zero, so its token is new.
        {"token in a slot the snapshot does not know", [] {}, [&] { post(0); }, 0, SlotTokenInserted, 1},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.before();
        drainEvents();
        if (row.failedSnapshotReads > 0) {
            inject("C_GetSlotInfo", CKR_DEVICE_ERROR, row.failedSnapshotReads);
        }
        QKSUThread watcher(&m_manager, QKSUThread::WaitForSlotChange);
        ASSERT_TRUE(runOnce(watcher, row.action));
        EXPECT_TRUE(watcher.hasEvent());
        EXPECT_FALSE(watcher.stopped());
        EXPECT_EQ(watcher.slotID(), row.slot);
        EXPECT_EQ(watcher.status(), row.status);
    }
}

TEST_F(QKSUThreadTest, KeepsTheSlotInformationForTheOwner)
{
    QKSUThread watcher(&m_manager, QKSUThread::WaitForSlotChange);
    // The snapshot already holds every reader.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(watcher.slotInfo(2).slotDescription), 16),
              QByteArray("Virtual Reader 2"));
    EXPECT_EQ(watcher.slotInfo(2).flags & CKF_TOKEN_PRESENT, 0u);
    ASSERT_TRUE(runOnce(watcher, [] { insertToken(2); }));
    EXPECT_NE(watcher.slotInfo(2).flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_EQ(watcher.slotInfo(9).flags, 0u);

    // The next run compares with what the last one saw: the token is still there.
    ASSERT_TRUE(runOnce(watcher, [] { control<SlotCommand>("simp11_post_event")(2); }));
    EXPECT_EQ(watcher.status(), SlotTokenPresent);
}

TEST_F(QKSUThreadTest, AFailedWaitPublishesNothingAndTheNextEventKeepsItsOwnStatus)
{
    QKSUThread watcher(&m_manager, QKSUThread::WaitForSlotChange);
    ASSERT_TRUE(runOnce(watcher, [] { control<SlotCommand>("simp11_remove_token")(0); }));
    ASSERT_EQ(watcher.status(), SlotTokenRemoved);

    // The next wait fails; the watcher must neither end with the old event nor spin: it waits again
    // and reports the next real event.
    inject("C_WaitForSlotEvent", CKR_DEVICE_ERROR, 1);
    clearLog();
    watcher.start();
    waitUntilWaiting(2);
    EXPECT_TRUE(watcher.isRunning());
    insertToken(2);
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_TRUE(watcher.hasEvent());
    EXPECT_EQ(watcher.slotID(), 2u);
    EXPECT_EQ(watcher.status(), SlotTokenInserted);
    EXPECT_EQ(countCalls(callLog(), "C_WaitForSlotEvent"), 2);
}

TEST_F(QKSUThreadTest, FinalizeEndsABlockedWatcherWithoutAnEvent)
{
    QKSUThread watcher(&m_manager, QKSUThread::WaitForSlotChange);
    ASSERT_TRUE(runOnce(watcher, [] { insertToken(2); }));

    clearLog();
    watcher.start();
    waitUntilWaiting(1);
    m_manager.finalize();
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_FALSE(watcher.hasEvent());
    EXPECT_TRUE(watcher.stopped());
    // The fields keep the last real event.
    EXPECT_EQ(watcher.slotID(), 2u);
    EXPECT_EQ(watcher.status(), SlotTokenInserted);

    // Started again on a finalised module it ends at once, still without an event.
    watcher.start();
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_FALSE(watcher.hasEvent());
    EXPECT_TRUE(watcher.stopped());
}

TEST_F(QKSUThreadTest, AModuleWithoutWaitIsPolled)
{
    inject("C_WaitForSlotEvent", CKR_FUNCTION_NOT_SUPPORTED, 1);
    QKSUThread watcher(&m_manager, QKSUThread::WaitForSlotChange);
    clearLog();
    watcher.start();
    waitUntilWaiting(1);
    control<SlotCommand>("simp11_remove_token")(0);
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_TRUE(watcher.hasEvent());
    EXPECT_EQ(watcher.slotID(), 0u);
    EXPECT_EQ(watcher.status(), SlotTokenRemoved);
    // Once told the wait is missing, it never asks for it again: it reads the slots at once.
    const int lists = countCalls(callLog(), "C_GetSlotList");
    watcher.start();
    ASSERT_TRUE(pollUntil([lists] { return countCalls(callLog(), "C_GetSlotList") > lists; }));
    m_manager.finalize();
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_FALSE(watcher.hasEvent());
    EXPECT_EQ(countCalls(callLog(), "C_WaitForSlotEvent"), 1);
}

TEST_F(QKSUThreadTest, AnotherOperationDoesNothing)
{
    clearLog();
    QKSUThread watcher(&m_manager, 1);
    watcher.start();
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_FALSE(watcher.hasEvent());
    EXPECT_EQ(callLog(), "");
}

// SoftHSM2 itself has no slot-event wait at all: the watcher reads the slots instead and still ends
// at once when the module is finalised.
TEST(QKSUThreadSoftHsmTest, PollsAModuleThatCannotWaitAndStopsAtFinalize)
{
    SoftHsmFixture tokens;
    ASSERT_TRUE(tokens.ok()) << tokens.error();
    QPKCSManager manager;
    ASSERT_EQ(manager.initialize(QString::fromStdString(SoftHsmFixture::softhsmModule())), 0u);
    CK_SLOT_ID slot = 0;
    ASSERT_EQ(manager.C_WaitForSlotEvent(0, &slot, nullptr), CKR_FUNCTION_NOT_SUPPORTED);

    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    QKSUThread watcher(&manager, QKSUThread::WaitForSlotChange);
    // Its first round of reading the slots, after the module said it cannot wait.
    const auto pollRounds = [&log] {
        const QByteArray text = log.text();
        const int polling = text.indexOf("reading the slots instead");
        return polling < 0 ? 0 : text.mid(polling).count("Enter QPKCSManager::getSlotList");
    };
    watcher.start();
    ASSERT_TRUE(pollUntil([&] { return pollRounds() >= 1; }));
    EXPECT_TRUE(watcher.isRunning());
    manager.finalize();
    ASSERT_TRUE(watcher.wait(20000));
    EXPECT_FALSE(watcher.hasEvent());
    EXPECT_TRUE(watcher.stopped());
}

} // namespace
