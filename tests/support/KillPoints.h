#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace KeysteadTest {

// Work done in a child process that is killed (SIGKILL) as it enters its Nth system call. Between two
// system calls a process changes nothing outside its own memory, so the runs killed at N = 1, 2, ...
// up to the first run that finishes leave on disk every state that a kill at any moment can leave.
// The test's process traces the child (ptrace) to stop it there. Plain C++; like Unprivileged, `work`
// must not use the test framework's assertions (a child's would be lost): it gives its outcome as a
// number from 0 to 255.
class KillPoints
{
public:
    enum class Outcome
    {
        // Killed at the entry of the system call asked for.
        Killed,
        // Ended by itself before that call; `result` holds what the work gave (-1 when the child
        // did not end normally).
        Finished,
        // The child could not be traced here (a seccomp profile or a Yama policy that forbids it);
        // `reason` says why.
        Untraceable,
    };

    // Runs `work` in a child killed at the entry of its `step`th system call (1 for its first).
    static Outcome run(std::size_t step, const std::function<int()>& work, int& result, std::string& reason);
};

} // namespace KeysteadTest
