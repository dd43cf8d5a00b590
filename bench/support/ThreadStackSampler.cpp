#include "bench/support/ThreadStackSampler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

const int SampleSignal = SIGRTMIN + 7;

// The one sample being taken: written by the handler on the watched thread, read by the watcher.
void* g_frames[ThreadStackSampler::MaxFrames + 4];
std::atomic<int> g_frameCount{-1};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A frame's function, demangled, or its module and offset.
std::string frameName(void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return "?";
    }
    if (info.dli_sname != nullptr) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> plain(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
        std::string name = status == 0 && plain ? plain.get() : info.dli_sname;
        // Argument lists make the stacks hard to read; the function's name is enough.
        const size_t open = name.find('(');
        return open == std::string::npos || open == 0 ? name : name.substr(0, open);
    }
    const char* module = info.dli_fname != nullptr ? info.dli_fname : "?";
    const char* base = std::strrchr(module, '/');
    char offset[32];
    std::snprintf(
        offset, sizeof offset, "+0x%lx",
        static_cast<unsigned long>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
    return std::string(base != nullptr ? base + 1 : module) + offset;
}

// The first line of a file of /proc, or its lines joined, without kernel addresses and offsets.
std::string procText(const std::string& path, int lines)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {};
    }
    std::string text;
    char line[256];
    for (int count = 0; count < lines && std::fgets(line, sizeof line, file) != nullptr; ++count) {
        std::string entry = line;
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == ' ')) {
            entry.pop_back();
        }
        const size_t bracket = entry.find("] ");
        if (bracket != std::string::npos) {
            entry = entry.substr(bracket + 2);
        }
        const size_t plus = entry.find('+');
        if (plus != std::string::npos && lines > 1) {
            entry = entry.substr(0, plus);
        }
        text += (text.empty() ? "" : " < ") + entry;
    }
    std::fclose(file);
    return text;
}

} // namespace

ThreadStackSampler::ThreadStackSampler() = default;

ThreadStackSampler::~ThreadStackSampler()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_running = false;
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
}

void ThreadStackSampler::onSignal(int)
{
    // backtrace() was called once before any signal (start()), so that it loads nothing here.
    const int saved = errno;
    g_frameCount.store(backtrace(g_frames, MaxFrames + 4), std::memory_order_release);
    errno = saved;
}

void ThreadStackSampler::start(int afterMs, int everyMs)
{
    stop();
    void* prime[4];
    backtrace(prime, 4);
    struct sigaction action
    {
    };
    action.sa_handler = &ThreadStackSampler::onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SampleSignal, &action, nullptr);
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_watched = pthread_self();
        m_watchedTid = static_cast<int>(syscall(SYS_gettid));
        m_afterMs = afterMs;
        m_everyMs = everyMs;
        m_stepStartNs = monotonicNs();
        m_samples.clear();
        m_samplesStep = m_step;
        m_running = true;
    }
    // One watcher for the sampler's life, made at its first start: a thread started and ended at each
    // watch would take a memory pool of the C library and hand it back at its end, where the next
    // new thread of the process (the window's next reading thread) would take it up instead of the
    // pool that holds what the reading before it left.
    if (!m_watcher.joinable()) {
        m_watcher = std::thread([this] { watch(); });
    }
    m_wake.notify_all();
}

void ThreadStackSampler::stop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_running = false;
    m_wake.notify_all();
    // No sample is taken once this returns.
    m_idleWake.wait(hold, [this] { return m_idle || !m_watcher.joinable(); });
}

std::vector<ThreadStackSampler::Stack> ThreadStackSampler::stepEnded()
{
    std::vector<Stack> samples;
    const std::lock_guard<std::mutex> hold(m_lock);
    const int count = g_frameCount.load(std::memory_order_acquire);
    if (m_inFlight && count >= 0) {
        // The handler ran on this thread before the step ended: its sample is this step's.
        Stack taken;
        taken.frames.assign(g_frames + std::min(count, 2), g_frames + count);
        taken.kernel = m_inFlightKernel;
        m_samples.push_back(std::move(taken));
        m_inFlight = false;
    }
    if (m_samplesStep == m_step) {
        samples.swap(m_samples);
    }
    m_samples.clear();
    m_samplesStep = ++m_step;
    m_stepStartNs = monotonicNs();
    return samples;
}

bool ThreadStackSampler::sampleOnce(std::unique_lock<std::mutex>& hold, Stack* stack)
{
    const std::string task = "/proc/self/task/" + std::to_string(m_watchedTid);
    // "running" when in user space; otherwise the system call's number and arguments.
    std::string kernel = procText(task + "/syscall", 1);
    if (kernel != "running") {
        kernel += " | " + procText(task + "/stack", 10);
    }
    g_frameCount.store(-1, std::memory_order_release);
    m_inFlight = true;
    m_inFlightKernel = kernel;
    if (pthread_kill(m_watched, SampleSignal) != 0) {
        m_inFlight = false;
        return false;
    }
    // The handler runs as soon as the watched thread is scheduled and out of the kernel: a thread
    // waiting for a core, or in a long system call, may take a while. Should its step end first, the
    // thread takes the sample itself (stepEnded()).
    for (int wait = 0; wait < 20000 && m_running; ++wait) {
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        hold.lock();
        if (!m_inFlight) {
            return false;
        }
        const int count = g_frameCount.load(std::memory_order_acquire);
        if (count >= 0) {
            // The handler's own frame and the signal trampoline are not the thread's.
            stack->frames.assign(g_frames + std::min(count, 2), g_frames + count);
            stack->kernel = kernel;
            m_inFlight = false;
            return true;
        }
    }
    m_inFlight = false;
    return false;
}

void ThreadStackSampler::watch()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_quit) {
        if (!m_running) {
            m_idle = true;
            m_idleWake.notify_all();
            m_wake.wait(hold, [this] { return m_running || m_quit; });
            m_idle = false;
            continue;
        }
        m_wake.wait_for(hold, std::chrono::milliseconds(m_everyMs));
        if (!m_running) {
            continue;
        }
        const unsigned step = m_step;
        if (monotonicNs() - m_stepStartNs < static_cast<long long>(m_afterMs) * 1000000) {
            continue;
        }
        Stack stack;
        const bool taken = sampleOnce(hold, &stack);
        if (taken && step == m_step && m_samplesStep == step) {
            m_samples.push_back(std::move(stack));
        }
    }
    m_idle = true;
    m_idleWake.notify_all();
}

std::string ThreadStackSampler::describe(const std::vector<Stack>& samples, int stacks, int frames)
{
    std::map<std::vector<std::string>, int> counts;
    for (const Stack& sample : samples) {
        std::vector<std::string> names;
        if (!sample.kernel.empty()) {
            names.push_back("[kernel: " + sample.kernel + "]");
        }
        for (void* frame : sample.frames) {
            if (static_cast<int>(names.size()) > frames) {
                break;
            }
            std::string name = frameName(frame);
            if (names.empty() || names.back() != name) {
                names.push_back(std::move(name));
            }
        }
        ++counts[names];
    }
    std::vector<std::pair<int, const std::vector<std::string>*>> ordered;
    for (const auto& entry : counts) {
        ordered.emplace_back(entry.second, &entry.first);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text;
    for (int index = 0; index < std::min(stacks, static_cast<int>(ordered.size())); ++index) {
        text +=
            "      " + std::to_string(ordered[index].first) + " of " + std::to_string(samples.size()) + ":";
        for (const std::string& name : *ordered[index].second) {
            text += "\n        " + name;
        }
        text += '\n';
    }
    return text;
}
