#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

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

} // namespace KeysteadTest
