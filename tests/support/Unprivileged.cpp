/*
 * Runs work under the file-permission checks of an ordinary user: without root everything happens
 * in place, and as root a forked child drops to the account "nobody" first and reports back
 * through its exit status.
 */
#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

constexpr uid_t Nobody = 65534;

bool privileged()
{
    return ::geteuid() == 0;
}

} // namespace

uid_t Unprivileged::user()
{
    if (!privileged()) {
        return ::geteuid();
    }
    const passwd* nobody = ::getpwnam("nobody");
    // Falls back to a fixed id, used as both uid and gid, when no "nobody" entry exists.
    return nobody != nullptr ? nobody->pw_uid : Nobody;
}

gid_t Unprivileged::group()
{
    if (!privileged()) {
        return ::getegid();
    }
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_gid : Nobody;
}

bool Unprivileged::own(const char* path)
{
    return ::lchown(path, user(), group()) == 0;
}

int Unprivileged::run(const std::function<int()>& work)
{
    if (!privileged()) {
        return work();
    }
    const uid_t uid = user();
    const gid_t gid = group();
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (!become(uid, gid)) {
            std::_Exit(255);
        }
        // Only the low eight bits survive an exit status, so a result of 256 would read as 0.
        std::_Exit(work() & 0xFF);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Unprivileged::become(uid_t user, gid_t group)
{
    if (!privileged()) {
        return true;
    }
    // Supplementary groups and the gid are changed before the uid, since after setuid a non-root
    // process may not change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
}

} // namespace KeysteadTest
