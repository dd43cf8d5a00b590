#include "ui/token/OffThreadCall.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ApplicationQuit.h"
#include "tests/support/ModalDriver.h"
#include "ui/framework/QWaitDialog.h"

using KeysteadTest::ApplicationQuit;
using KeysteadTest::ModalDriver;

namespace {

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The call waits for the GUI thread to let it go: it can end only when the GUI thread goes on
// handling events while the call runs.
TEST(OffThreadCall, RunsOnAnotherThreadWhileTheGuiThreadHandlesEvents)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QSemaphore released;
    QThread* callThread = nullptr;
    QString shownMessage;
    bool shownWhileRunning = false;
    QTimer::singleShot(0, &parent, [&] {
        auto* wait = parent.findChild<QWaitDialog*>();
        shownWhileRunning = wait != nullptr && wait->isVisible();
        shownMessage = wait != nullptr ? wait->message() : QString();
        released.release();
    });
    const quint32 result = OffThreadCall::run(QStringLiteral("The PIN is being changed."), &parent, [&] {
        callThread = QThread::currentThread();
        return released.tryAcquire(1, 30000) ? 7u : 1u;
    });

    EXPECT_EQ(result, 7u);
    EXPECT_NE(callThread, nullptr);
    EXPECT_NE(callThread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_EQ(shownMessage, QStringLiteral("The PIN is being changed."));
    flushDeferredDeletes();
    EXPECT_EQ(parent.findChild<QWaitDialog*>(), nullptr);
}

// A dialog driver ends every modal dialog at once, the wait dialog too: the result is still the
// call's, not an early zero.
TEST(OffThreadCall, AWaitEndedBeforeTheCallStillGivesTheCallsResult)
{
    QWidget parent;
    ModalDriver driver;
    QSemaphore released;
    QTimer::singleShot(0, &parent, [&] { released.release(); });
    const quint32 result = OffThreadCall::run(QStringLiteral("Working"), &parent,
                                              [&] { return released.tryAcquire(1, 30000) ? 0xA0u : 1u; });
    EXPECT_EQ(result, 0xA0u);
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_EQ(driver.captured().at(0).className, QStringLiteral("QWaitDialog"));
    flushDeferredDeletes();
    EXPECT_EQ(parent.findChild<QWaitDialog*>(), nullptr);
}

// The application told to quit during the call (the tray's Quit over a PIN change or a time-out
// being written): every wait returns at once, and what comes back is still what the call did.
TEST(OffThreadCall, AQuitDuringTheCallStillGivesTheCallsResult)
{
    QWidget parent;
    ApplicationQuit quit;
    QSemaphore released;
    QTimer::singleShot(0, &parent, [&] {
        quit.now();
        released.release();
    });
    const quint32 result = OffThreadCall::run(QStringLiteral("The PIN is being changed."), &parent,
                                              [&] { return released.tryAcquire(1, 30000) ? 0xA0u : 1u; });
    EXPECT_TRUE(quit.told());
    EXPECT_EQ(result, 0xA0u);
    flushDeferredDeletes();
    EXPECT_EQ(parent.findChild<QWaitDialog*>(), nullptr);
}

// What the call holds (PINs among it) is gone by the time its result is back, so the caller can
// clear its own copy completely.
TEST(OffThreadCall, TheCallIsGoneWhenItsResultIsBack)
{
    QWidget parent;
    auto held = std::make_shared<int>(1);
    const quint32 result = OffThreadCall::run(QStringLiteral("Working"), &parent,
                                              [copy = held] { return static_cast<quint32>(*copy + 1); });
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(held.use_count(), 1);
}

} // namespace
