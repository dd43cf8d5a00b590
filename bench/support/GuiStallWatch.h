#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

#include "bench/support/PeerSummary.h"
#include "bench/support/ThreadStackSampler.h"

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

    // A step that used more than LongCpuMs of the thread's CPU time (or the milliseconds in
    // KEYSTEAD_BENCH_LONG_STEP_MS, to see what the shorter steps are), or that held the event loop
    // longer than LongWallMs of wall time (KEYSTEAD_BENCH_LONG_WALL_MS): its user and system time
    // apart, the time it waited for a core (runnable but not running, from the kernel's scheduler
    // statistics), the page faults it took, the machine's pressure when it ended and where the thread was
    // (its call stack sampled every few milliseconds once the step passed SampleAfterMs of wall
    // time, or a third of a shorter threshold).
    static constexpr int LongCpuMs = 50;
    static constexpr int LongWallMs = 50;
    static constexpr int SampleAfterMs = 20;
    static int longCpuMs();
    static int longWallMs();
    // The thread's page faults and context switches, in all or over a step.
    struct Events
    {
        long minorFaults = 0;
        long majorFaults = 0;
        long voluntarySwitches = 0;
        long involuntarySwitches = 0;
        Events operator-(const Events& earlier) const
        {
            return {minorFaults - earlier.minorFaults, majorFaults - earlier.majorFaults,
                    voluntarySwitches - earlier.voluntarySwitches, involuntarySwitches - earlier.involuntarySwitches};
        }
    };
    struct LongStep
    {
        double wallMs = 0;
        double userMs = 0;
        double systemMs = 0;
        // -1 where the kernel keeps no scheduler statistics.
        double waitedMs = -1;
        Events events;
        std::string pressure;
        std::vector<ThreadStackSampler::Stack> samples;
    };
    // The long steps since start().
    const std::vector<LongStep>& longSteps() const { return m_longSteps; }
    // The long steps since start(), each on lines of its own, for a benchmark's output.
    std::string describeLongSteps() const;

private:
    struct Usage
    {
        qint64 userNs = 0;
        qint64 systemNs = 0;
        // The time the thread has waited on a run queue; -1 where the kernel does not say.
        qint64 waitedNs = -1;
        Events events;
    };
    static Usage threadUsage();

    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestCpuNs = 0;
    Usage m_lastUsage;
    std::vector<LongStep> m_longSteps;
    ThreadStackSampler m_sampler;
};
