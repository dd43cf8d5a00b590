/*
 * Measures how long the GUI thread's event loop goes unserved, using a 5 ms precise timer that
 * calls tick() on the thread that owns the watch. Each tick compares its arrival with the previous
 * one, both in wall time and in the thread's CPU time. A tick later than the wall threshold, or
 * using more CPU than the CPU threshold, becomes a LongStep. It holds the rusage and run-queue
 * differences since the previous reading, the machine's pressure and the stacks the sampler
 * gathered. start() resets every figure; stop() closes the last step with one more tick.
 */
#include "bench/support/GuiStallWatch.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// The CPU time the calling thread has used.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 timevalNs(const timeval& time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000;
}

// The machine's CPU and memory pressure over the last 10 seconds: the share of time some task
// waited for a core, and for memory (reclaim, faults on pages being read back).
std::string pressure()
{
    std::string text;
    for (const char* kind : {"cpu", "memory"}) {
        QFile file(QStringLiteral("/proc/pressure/") + QLatin1String(kind));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray some = file.readLine().trimmed();
        const int at = some.indexOf("avg10=");
        if (at >= 0) {
            // For a first line like "some avg10=1.23 avg60=0.80 ..." the figure runs from after
            // "avg10=" to the next space, giving "cpu 1.23%". A file that cannot be opened is
            // skipped, so the text may be empty.
            text += std::string(text.empty() ? "" : ", ") + kind + " " +
                    some.mid(at + 6, some.indexOf(' ', at) - at - 6).toStdString() + "%";
        }
    }
    return text;
}

// The time the calling thread has spent runnable on a run queue, waiting for a core: the second
// figure of its scheduler statistics. -1 where the kernel keeps none.
qint64 threadRunQueueWaitNs()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    bool ok = false;
    // The first figure is time spent on a CPU and the second is time spent waiting. A short or
    // unparsable line gives -1.
    const qint64 waited = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : -1;
    return ok ? waited : -1;
}

} // namespace

GuiStallWatch::Usage GuiStallWatch::threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {timevalNs(usage.ru_utime),
            timevalNs(usage.ru_stime),
            threadRunQueueWaitNs(),
            {usage.ru_minflt, usage.ru_majflt, usage.ru_nvcsw, usage.ru_nivcsw}};
}

int GuiStallWatch::longCpuMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("KEYSTEAD_BENCH_LONG_STEP_MS", &ok);
    // A positive whole number in the variable wins, so "10" gives 10; unset, 0 or non-numeric text
    // gives the 50 ms default.
    return ok && set > 0 ? set : LongCpuMs;
}

int GuiStallWatch::longWallMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("KEYSTEAD_BENCH_LONG_WALL_MS", &ok);
    return ok && set > 0 ? set : LongWallMs;
}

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
    m_lastUsage = threadUsage();
    m_longSteps.clear();
    const int threshold = std::min(longCpuMs(), longWallMs());
    // With both thresholds at 50, this passes min(20, 16) = 16 and min(5, 10) = 5. A threshold of
    // 9 gives 3 and 1, so sampling begins well before a step turns long.
    m_sampler.start(std::min(SampleAfterMs, std::max(1, threshold / 3)), std::min(TickMs, std::max(1, threshold / 5)));
    // Marks a step boundary at start; the stacks it returns are dropped.
    m_sampler.stepEnded();
    m_timer.start();
}

void GuiStallWatch::stop()
{
    // The time since the last tick counts too: a stall may run until now.
    tick();
    m_timer.stop();
    m_sampler.stop();
}

void GuiStallWatch::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    // The timer's own interval is expected, so only the excess counts: a tick 62 ms after the last
    // one is 57 ms late.
    m_longestNs = std::max(m_longestNs, now - m_lastNs - qint64(TickMs) * 1000000);
    m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_lastCpuNs);
    std::vector<ThreadStackSampler::Stack> samples = m_sampler.stepEnded();
    const Usage usage = threadUsage();
    const qint64 late = now - m_lastNs - qint64(TickMs) * 1000000;
    // Either threshold alone makes the step long. With the defaults, the 57 ms late tick above
    // qualifies by wall time even if the thread used little CPU.
    if (cpu - m_lastCpuNs > qint64(longCpuMs()) * 1000000 || late > qint64(longWallMs()) * 1000000) {
        LongStep step;
        step.wallMs = (now - m_lastNs) / 1e6;
        step.userMs = (usage.userNs - m_lastUsage.userNs) / 1e6;
        step.systemMs = (usage.systemNs - m_lastUsage.systemNs) / 1e6;
        // A difference needs both readings; otherwise waitedMs stays at -1 and the line omits the
        // waiting figure.
        if (usage.waitedNs >= 0 && m_lastUsage.waitedNs >= 0) {
            step.waitedMs = (usage.waitedNs - m_lastUsage.waitedNs) / 1e6;
        }
        step.events = usage.events - m_lastUsage.events;
        step.pressure = pressure();
        step.samples = std::move(samples);
        m_longSteps.push_back(std::move(step));
    }
    m_lastNs = now;
    m_lastCpuNs = cpu;
    // Read after the step's figures: the reading is the next step's.
    m_lastUsage = threadUsage();
}

std::string GuiStallWatch::describeLongSteps() const
{
    std::string text;
    for (const LongStep& step : m_longSteps) {
        char waited[48] = "";
        if (step.waitedMs >= 0) {
            std::snprintf(waited, sizeof waited, ", %.1f ms waiting for a core", step.waitedMs);
        }
        char line[384];
        std::snprintf(
            line, sizeof line,
            "    long GUI-thread step: %.1f ms wall, %.1f ms user + %.1f ms system CPU%s, %ld minor / "
            "%ld major page faults, %ld / %ld context switches (voluntary / not), pressure %s; "
            "%zu stack samples\n",
            step.wallMs, step.userMs, step.systemMs, waited, step.events.minorFaults, step.events.majorFaults,
            step.events.voluntarySwitches, step.events.involuntarySwitches, step.pressure.c_str(),
            step.samples.size());
        text += line;
        text += ThreadStackSampler::describe(step.samples, 4, 24);
    }
    return text;
}
