#include "tests/support/KillPoints.h"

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

} // namespace

KillPoints::Outcome KillPoints::run(std::size_t step, const std::function<int()>& work, int& result,
                                    std::string& reason)
{
    result = -1;
    reason.clear();
    const pid_t child = ::fork();
    if (child < 0) {
        reason = std::string("fork: ") + std::strerror(errno);
        return Outcome::Untraceable;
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
        return Outcome::Untraceable;
    }
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        reason = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
        killNow(child);
        return Outcome::Untraceable;
    }
    std::size_t entries = 0;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) {
            reason = std::string("PTRACE_SYSCALL: ") + std::strerror(errno);
            killNow(child);
            return Outcome::Untraceable;
        }
        status = waitFor(child);
        if (status == -1 || WIFEXITED(status) || WIFSIGNALED(status)) {
            result = status == -1 ? -1 : resultOf(status);
            return Outcome::Finished;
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
            return Outcome::Untraceable;
        }
        if (entering && ++entries == step) {
            killNow(child);
            return Outcome::Killed;
        }
    }
}

} // namespace KeysteadTest
