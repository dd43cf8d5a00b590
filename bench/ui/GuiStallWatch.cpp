#include "bench/ui/GuiStallWatch.h"

#include <algorithm>
#include <ctime>

namespace {

// The CPU time the calling thread has used.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

GuiStallWatch::GuiStallWatch()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallWatch::tick);
    m_clock.start();
}

void GuiStallWatch::start()
{
    m_longestNs = 0;
    m_longestCpuNs = 0;
    m_lastNs = m_clock.nsecsElapsed();
    m_lastCpuNs = threadCpuNs();
    m_timer.start();
}

void GuiStallWatch::stop()
{
    // The time since the last tick counts too: a stall may run until now.
    tick();
    m_timer.stop();
}

void GuiStallWatch::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    m_longestNs = std::max(m_longestNs, now - m_lastNs - qint64(TickMs) * 1000000);
    m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_lastCpuNs);
    m_lastNs = now;
    m_lastCpuNs = cpu;
}
