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

// What is left over the parent once its calls have ended: the one wait dialog it keeps, hidden and
// given back, so the next wait gets it again.
void expectOnlyTheKeptWaitDialog(QWidget& parent)
{
    flushDeferredDeletes();
    const QList<QWaitDialog*> left = parent.findChildren<QWaitDialog*>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.at(0)->isHidden());
    QWaitDialog* next = QWaitDialog::borrow(QStringLiteral("The next wait."), &parent);
    EXPECT_EQ(next, left.at(0));
    next->release();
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
    expectOnlyTheKeptWaitDialog(parent);
}

// The wait dialog shown over `parent` now, other than `other`.
QPointer<QWaitDialog> shownWaitDialog(const QWidget& parent, const QWaitDialog* other)
{
    for (QWaitDialog* wait : parent.findChildren<QWaitDialog*>()) {
        if (wait->isVisible() && wait != other) {
            return wait;
        }
    }
    return nullptr;
}

// A window that waits again shows the wait dialog it kept, with the new message; a wait inside a
// wait (a timer's listing) gets one of its own, which goes when closed.
TEST(OffThreadCall, TheWindowShowsTheWaitDialogItKeptAndAWaitInsideAWaitOneOfItsOwn)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QPointer<QWaitDialog> outer;
    QPointer<QWaitDialog> inner;
    QString innerMessage;
    QSemaphore innerSeen;
    QSemaphore innerDone;
    QTimer::singleShot(0, &parent, [&] {
        outer = shownWaitDialog(parent, nullptr);
        QTimer::singleShot(0, &parent, [&] {
            inner = shownWaitDialog(parent, outer);
            innerMessage = inner != nullptr ? inner->message() : QString();
            innerSeen.release();
        });
        OffThreadCall::run(QStringLiteral("Inner"), &parent,
                           [&] { return innerSeen.tryAcquire(1, 30000) ? 0u : 1u; });
        innerDone.release();
    });
    EXPECT_EQ(OffThreadCall::run(QStringLiteral("First"), &parent,
                                 [&] { return innerDone.tryAcquire(1, 30000) ? 3u : 1u; }),
              3u);
    ASSERT_FALSE(outer.isNull());
    EXPECT_EQ(innerMessage, QStringLiteral("Inner"));
    flushDeferredDeletes();
    EXPECT_TRUE(inner.isNull());

    QPointer<QWaitDialog> second;
    QString secondMessage;
    QSemaphore secondSeen;
    QTimer::singleShot(0, &parent, [&] {
        second = shownWaitDialog(parent, nullptr);
        secondMessage = second != nullptr ? second->message() : QString();
        secondSeen.release();
    });
    OffThreadCall::run(QStringLiteral("Second"), &parent,
                       [&] { return secondSeen.tryAcquire(1, 30000) ? 0u : 1u; });
    EXPECT_EQ(second, outer);
    EXPECT_EQ(secondMessage, QStringLiteral("Second"));
    expectOnlyTheKeptWaitDialog(parent);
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
    expectOnlyTheKeptWaitDialog(parent);

    // The kept dialog, ended before its run, runs again for the next call.
    QTimer::singleShot(0, &parent, [&] { released.release(); });
    EXPECT_EQ(OffThreadCall::run(QStringLiteral("Again"), &parent,
                                 [&] { return released.tryAcquire(1, 30000) ? 0xB0u : 1u; }),
              0xB0u);
    ASSERT_EQ(driver.captured().size(), 2);
    expectOnlyTheKeptWaitDialog(parent);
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
    expectOnlyTheKeptWaitDialog(parent);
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
