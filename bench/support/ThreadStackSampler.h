#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

// Where a thread is while one of its steps runs long: a watcher thread of its own (one for the
// sampler's life) interrupts the watched thread (a real-time signal) every few milliseconds once its current step has run longer
// than `afterMs` of wall time, and the handler records the watched thread's call stack; the watcher
// reads the thread's system call and kernel stack beside it (/proc/self/task/<tid>/syscall, stack). The
// samples of a step are handed over when the step ends (stepEnded(), called on the watched thread).
class ThreadStackSampler
{
public:
    static constexpr int MaxFrames = 48;
    // One sample: the user-space frames and, when the thread was in the kernel as the watcher
    // looked, its system call and kernel stack (a signal reaches a thread only when it leaves the
    // kernel, so the frames are then where that call returned to).
    struct Stack
    {
        std::vector<void*> frames;
        std::string kernel;
    };

    ThreadStackSampler();
    ~ThreadStackSampler();
    ThreadStackSampler(const ThreadStackSampler&) = delete;
    ThreadStackSampler& operator=(const ThreadStackSampler&) = delete;

    // Watches the calling thread from now on, its steps sampled once they pass `afterMs`.
    void start(int afterMs, int everyMs);
    void stop();
    // Called by the watched thread at the start of each step: the samples of the step before.
    std::vector<Stack> stepEnded();

    // The samples' stacks, the most frequent first: at most `stacks` of them, each with its count
    // and its frames (symbol names where the executable or a library exports them).
    static std::string describe(const std::vector<Stack>& samples, int stacks, int frames);

private:
    void watch();
    bool sampleOnce(std::unique_lock<std::mutex>& hold, Stack* stack);
    static void onSignal(int);

    pthread_t m_watched{};
    int m_watchedTid = 0;
    bool m_inFlight = false;
    std::string m_inFlightKernel;
    std::thread m_watcher;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idleWake;
    bool m_running = false;
    bool m_idle = false;
    bool m_quit = false;
    int m_afterMs = 20;
    int m_everyMs = 5;
    std::atomic<long long> m_stepStartNs{0};
    std::atomic<unsigned> m_step{0};
    std::vector<Stack> m_samples;
    unsigned m_samplesStep = 0;
};
