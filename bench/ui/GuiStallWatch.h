#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "bench/support/PeerSummary.h"

// How long the GUI thread went without serving its event loop, and how much of that it worked: a
// short timer on that thread measures how late each of its ticks comes (the step's wall time) and
// how much CPU time the thread used since the tick before (the step's CPU time). On a loaded machine
// a step's wall time holds the time other processes had the CPU too; its CPU time is the window's
// own work. Runs between start() and stop().
class GuiStallWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMs = 5;

    GuiStallWatch();

    void start();
    void stop();
    // The longest lateness of a tick since start(), in milliseconds.
    double longestStallMs() const { return m_longestNs / 1e6; }
    // The most CPU time the GUI thread used between two ticks since start(), in milliseconds.
    double longestCpuMs() const { return m_longestCpuNs / 1e6; }
    GuiSteps longest() const { return {longestStallMs(), longestCpuMs()}; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestCpuNs = 0;
};
