#include "bench/ui/GuiStallWatch.h"

#include <algorithm>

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
    m_lastNs = m_clock.nsecsElapsed();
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
    m_longestNs = std::max(m_longestNs, now - m_lastNs - qint64(TickMs) * 1000000);
    m_lastNs = now;
}
