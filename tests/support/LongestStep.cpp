/*
 * Measures the longest stretch of thread CPU time between two timer ticks: start() resets the
 * maximum and takes the first reading, and each tick records the gap since the one before.
 */
#include "tests/support/LongestStep.h"

#include <algorithm>
#include <ctime>

namespace KeysteadTest {

LongestStep::LongestStep()
{
    m_timer.setInterval(TickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Each timeout runs tick() on this thread, so a tick only comes when its event loop is free.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void LongestStep::start()
{
    m_longestNs = 0;
    m_lastNs = threadCpuNs();
    m_timer.start();
}

void LongestStep::stop()
{
    // A last tick counts the stretch since the final timeout, which would otherwise be lost.
    tick();
    m_timer.stop();
}

qint64 LongestStep::threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 1 s and 500 ns gives 1000000500.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void LongestStep::tick()
{
    const qint64 now = threadCpuNs();
    m_longestNs = std::max(m_longestNs, now - m_lastNs);
    m_lastNs = now;
}

} // namespace KeysteadTest
