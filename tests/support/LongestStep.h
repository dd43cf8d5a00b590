#pragma once

#include <QTimer>
#include <QtGlobal>

namespace KeysteadTest {

// The most CPU time the thread that made it used in one stretch without serving its event loop,
// while it watches: a short timer on the thread ticks whenever the loop comes round, and each tick
// reads the thread's own CPU time (CLOCK_THREAD_CPUTIME_ID). The longest stretch from one tick to
// the next is at most a step of the thread's work plus the timer's interval. The thread's CPU time
// is its own work, whatever the machine's load does to the wall time.
class LongestStep
{
public:
    static constexpr int TickMs = 2;

    LongestStep();

    void start();
    void stop();
    // The most CPU time, in milliseconds, between two ticks since start().
    double longestCpuMs() const { return m_longestNs / 1e6; }

private:
    static qint64 threadCpuNs();
    void tick();

    QTimer m_timer;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

} // namespace KeysteadTest
