#include "tests/support/KillPoints.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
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

// A file as one look sees it: its inode and its bytes, read through the same descriptor.
struct FileLook
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string bytes;
};

FileLook look(const std::string& path)
{
    FileLook seen;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return seen;
    }
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        seen.exists = true;
        seen.device = info.st_dev;
        seen.inode = info.st_ino;
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            seen.bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return seen;
}

// The watched files as last seen. A file that has the same inode as the last time but other bytes
// was written in place in between.
class InodeWatch
{
public:
    explicit InodeWatch(const std::vector<std::string>& files) : m_files(files)
    {
        for (const std::string& file : m_files) {
            m_last.push_back(look(file));
        }
    }

    // Looks at each file again; each change in place since the last look is described, `where` it
    // was seen.
    std::string lookAgain(const std::string& where)
    {
        std::string changes;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            FileLook now = look(m_files[i]);
            const FileLook& before = m_last[i];
            if (now.exists && before.exists && now.device == before.device && now.inode == before.inode &&
                now.bytes != before.bytes) {
                changes += where + ": " + m_files[i] + " (inode " + std::to_string(now.inode) + ") went from " +
                           std::to_string(before.bytes.size()) + " bytes to " + std::to_string(now.bytes.size()) +
                           " other bytes in place\n";
            }
            m_last[i] = std::move(now);
        }
        return changes;
    }

private:
    std::vector<std::string> m_files;
    std::vector<FileLook> m_last;
};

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
                                          const std::function<std::string()>& state,
                                          const std::vector<std::string>& files)
{
    States states;
    reset();
    InodeWatch held(files);
    states.outcome = stopAtEach(
        work,
        [&](std::size_t entry) {
            states.calls = entry;
            states.inPlace += held.lookAgain("held at system call " + std::to_string(entry));
            std::string now = state();
            if (states.held.empty() || states.held.back().second != now) {
                states.held.emplace_back(entry, std::move(now));
            }
        },
        states.result, states.reason);
    if (states.outcome != Outcome::Finished) {
        return states;
    }
    states.inPlace += held.lookAgain("after the work ended");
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
        InodeWatch killed(files);
        int result = -1;
        const Outcome outcome = run(step, work, result, states.reason);
        if (outcome == Outcome::Untraceable) {
            states.outcome = outcome;
            return states;
        }
        states.inPlace += killed.lookAgain("killed at system call " + std::to_string(step));
        // A run whose calls came out fewer this time ends by itself: what it left counts as well.
        states.killed.emplace_back(step, state());
    }
    reset();
    return states;
}

KillPoints::States::Seen KillPoints::States::seen(const std::string& old, const std::string& now) const
{
    Seen seen;
    seen.inPlace = inPlace;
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
