#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace KeysteadTest {

// Runs the event loop until the condition holds or the time is up; true when it held. For waiting
// on events (slot events, timers, queued signals), never for measuring how long something takes.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

// Runs the event loop until everything queued to the object's thread before this call (or by what
// this thread had posted to itself before it) has run there, and everything that thread sent back
// here meanwhile has been delivered, with what those deliveries posted in turn; true when that
// happened in time. A thread runs its queue in order, and the events posted to one thread arrive in
// the order they were posted: a message sent to the object and answered through the same queues
// comes back after every earlier one. So a test shows that a request or an event it queued made
// nothing (else) happen without waiting a fixed time for it. The object's thread must run an event
// loop.
inline bool waitForQueueOf(QObject* object, int timeoutMs = 60000)
{
    // What this thread still has to deliver may queue requests to the object first.
    QCoreApplication::sendPostedEvents();
    auto answered = std::make_shared<bool>(false);
    QObject* here = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        object,
        [answered, here] { QMetaObject::invokeMethod(here, [answered] { *answered = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    if (!waitUntil([&answered] { return *answered; }, timeoutMs)) {
        return false;
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

// Runs the event loop until the work on Qt's global thread pool has ended and what it handed back to
// this thread has been delivered (a QFutureWatcher's signals are posted before the work ends).
inline bool waitForThreadPool(int timeoutMs = 60000)
{
    if (!waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs)) {
        return false;
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace KeysteadTest
