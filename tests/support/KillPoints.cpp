#include "tests/support/KillPoints.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

// The child's result when it could not ask to be traced.
constexpr int TraceRefused = 254;

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

int resultOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void killNow(pid_t child)
{
    ::kill(child, SIGKILL);
    waitFor(child);
}

// Whether the stopped child enters a system call (rather than leaves one); false, with errno set,
// where the kernel cannot tell (before Linux 5.3).
bool atSystemCallEntry(pid_t child, bool& known)
{
    __ptrace_syscall_info info{};
    const long size = ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    known = size > 0;
    return known && info.op == PTRACE_SYSCALL_INFO_ENTRY;
}

// Runs `work` in a traced child and calls `atEntry` at the entry of each of its system calls while
// the child is held there; the child is killed there when `atEntry` answers true.
KillPoints::Outcome follow(const std::function<int()>& work, const std::function<bool(std::size_t)>& atEntry,
                           int& result, std::string& reason)
{
    result = -1;
    reason.clear();
    const pid_t child = ::fork();
    if (child < 0) {
        reason = std::string("fork: ") + std::strerror(errno);
        return KillPoints::Outcome::Untraceable;
    }
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            std::_Exit(TraceRefused);
        }
        // Waits here until the tracer has set its options; the work's calls are counted from then.
        ::raise(SIGSTOP);
        std::_Exit(work() & 0xFF);
    }

    int status = waitFor(child);
    if (status == -1 || !WIFSTOPPED(status)) {
        reason = "the child could not be traced (PTRACE_TRACEME refused)";
        return KillPoints::Outcome::Untraceable;
    }
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        reason = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
        killNow(child);
        return KillPoints::Outcome::Untraceable;
    }
    std::size_t entries = 0;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) {
            reason = std::string("PTRACE_SYSCALL: ") + std::strerror(errno);
            killNow(child);
            return KillPoints::Outcome::Untraceable;
        }
        status = waitFor(child);
        if (status == -1 || WIFEXITED(status) || WIFSIGNALED(status)) {
            result = status == -1 ? -1 : resultOf(status);
            return KillPoints::Outcome::Finished;
        }
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal for the child itself: handed on as it came.
            signal = WSTOPSIG(status);
            continue;
        }
        bool known = false;
        const bool entering = atSystemCallEntry(child, known);
        if (!known) {
            reason = std::string("PTRACE_GET_SYSCALL_INFO: ") + std::strerror(errno);
            killNow(child);
            return KillPoints::Outcome::Untraceable;
        }
        if (entering && atEntry(++entries)) {
            killNow(child);
            return KillPoints::Outcome::Killed;
        }
    }
}

} // namespace

KillPoints::Outcome KillPoints::run(std::size_t step, const std::function<int()>& work, int& result,
                                    std::string& reason)
{
    return follow(work, [step](std::size_t entry) { return entry == step; }, result, reason);
}

KillPoints::Outcome KillPoints::stopAtEach(const std::function<int()>& work,
                                           const std::function<void(std::size_t)>& atEntry, int& result,
                                           std::string& reason)
{
    return follow(
        work,
        [&atEntry](std::size_t entry) {
            atEntry(entry);
            return false;
        },
        result, reason);
}

KillPoints::States KillPoints::everyPoint(const std::function<void()>& reset,
                                          const std::function<int()>& work,
                                          const std::function<std::string()>& state)
{
    States states;
    reset();
    states.outcome = stopAtEach(
        work,
        [&](std::size_t entry) {
            states.calls = entry;
            std::string now = state();
            if (states.held.empty() || states.held.back().second != now) {
                states.held.emplace_back(entry, std::move(now));
            }
        },
        states.result, states.reason);
    if (states.outcome != Outcome::Finished) {
        return states;
    }
    states.finished = state();

    // The calls at which to kill: the first and the last, and those on both sides of each change.
    std::vector<std::size_t> steps{1};
    for (std::size_t i = 1; i < states.held.size(); ++i) {
        steps.push_back(states.held[i].first - 1);
        steps.push_back(states.held[i].first);
    }
    steps.push_back(states.calls);
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    for (const std::size_t step : steps) {
        reset();
        int result = -1;
        const Outcome outcome = run(step, work, result, states.reason);
        if (outcome == Outcome::Untraceable) {
            states.outcome = outcome;
            return states;
        }
        // A run whose calls came out fewer this time ends by itself: what it left counts as well.
        states.killed.emplace_back(step, state());
    }
    reset();
    return states;
}

KillPoints::States::Seen KillPoints::States::seen(const std::string& old, const std::string& now) const
{
    Seen seen;
    for (const auto& [list, how] : {std::make_pair(&held, "held"), std::make_pair(&killed, "killed")}) {
        for (const auto& [step, state] : *list) {
            seen.old += state == old ? 1 : 0;
            seen.now += state == now ? 1 : 0;
            if (state != old && state != now) {
                seen.others +=
                    std::string(how) + " at system call " + std::to_string(step) + ":\n" + state + "\n";
            }
        }
    }
    return seen;
}

} // namespace KeysteadTest
