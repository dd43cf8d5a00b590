#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace KeysteadTest {

// Work done in a child process that is killed (SIGKILL) as it enters its Nth system call. Between two
// system calls a process changes nothing outside its own memory, so the runs killed at N = 1, 2, ...
// up to the first run that finishes leave on disk every state that a kill at any moment can leave,
// with one exception: a kill inside one system call. A `write` of many pages that is cut short
// leaves part of its bytes, a state no boundary between two calls shows. So the saved files are
// also watched by their inode: a file whose content changes while it keeps its inode was written
// in place, and a kill inside that write would leave it torn. A sound save brings each new state
// in as a whole file, renamed or linked in under the saved file's name.
//
// The test's process traces the child (ptrace) to stop it there. What it does not see:
// - threads of the child: only the thread that runs `work` is traced and stopped; the others run
//   on while it is held, and their calls are no kill points. The work must save on that thread.
// - other processes the work starts.
// - a file of the work's mapped shared and written through its memory: such a write is no system
//   call, so no kill point falls inside it; it still shows as a change in place at the next call.
//
// Plain C++; like Unprivileged, `work` must not use the test framework's assertions (a child's
// would be lost): it gives its outcome as a number from 0 to 255.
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

    // Runs `work` once in a child held at the entry of each of its system calls, while `atEntry`
    // runs in this process with the call's number (1 for the first). The held call has done nothing
    // yet, so what the child has left on disk there is what a kill there leaves, but for what only a
    // live process holds (its open files, its locks): `atEntry` must read the files as they are,
    // without waiting for a lock the child may hold. Ends as the work ends (Finished) or Untraceable.
    static Outcome stopAtEach(const std::function<int()>& work,
                              const std::function<void(std::size_t)>& atEntry, int& result,
                              std::string& reason);

    // What a save leaves at each of its system calls, as `state` reads it.
    struct States
    {
        Outcome outcome = Outcome::Untraceable;
        // Untraceable: why.
        std::string reason;
        // The work's result in the run that finished.
        int result = -1;
        // The state once the work has ended by itself.
        std::string finished;
        // The system calls the held run made: each was a point to stop at.
        std::size_t calls = 0;
        // Each state the child left, held at each of its calls, in the order they came (a state
        // is listed again only after another one came between), with the first call it was seen at.
        std::vector<std::pair<std::size_t, std::string>> held;
        // The states real kills left: at the first call and on both sides of each change of the
        // held states, so that every change is seen after a kill as well as while the child is held.
        std::vector<std::pair<std::size_t, std::string>> killed;
        // Each change of a watched file's bytes under the inode it had at the call before (held),
        // or before the run (killed), with where it was seen; empty when there was none.
        std::string inPlace;

        // How often the old and the new state were left, held and killed, and each other state
        // with where it was left (empty when there was none); `inPlace` as above. A save that
        // leaves only the old and the new has `others` and `inPlace` both empty.
        struct Seen
        {
            std::size_t old = 0;
            std::size_t now = 0;
            std::string others;
            std::string inPlace;
        };
        Seen seen(const std::string& old, const std::string& now) const;
    };

    // Every system call of `work` as a kill point, in a time that grows with the number of calls
    // rather than with its square: one run held at each call (stopAtEach), and real kills (run)
    // around each change it shows. `reset` puts the files back as they were before each run; the
    // saved `files` (paths) are watched for a change in place, at each held call and after each
    // kill.
    static States everyPoint(const std::function<void()>& reset, const std::function<int()>& work,
                             const std::function<std::string()>& state, const std::vector<std::string>& files);
};

} // namespace KeysteadTest
