#pragma once

#include <functional>
#include <sys/types.h>

namespace KeysteadTest {

// Work done as a user without privileges, so that the file system's permission checks apply. The
// suite runs as root in CI, and root writes into any folder and any file whatever their rights: a
// test of "this folder takes no new file" would prove nothing. As root the work runs in a child
// process that has become the user "nobody"; otherwise it runs in the test's process, as the user
// the test runs as. Plain C++; `work` must not use the test framework's assertions (a child's
// would be lost), it gives its outcome as a number from 0 to 255.
class Unprivileged
{
public:
    // The user and group the work runs as: give files to them to make them the user's own.
    static uid_t user();
    static gid_t group();
    // Makes the file or folder the user's own (a no-op when the test runs without privileges).
    static bool own(const char* path);

    // The work's result, or -1 when the child could not become the user or did not end normally.
    static int run(const std::function<int()>& work);

    // Makes the calling process the user for good (a no-op without privileges): for a child of the
    // test that goes on to start a program as that user. Safe between fork and exec: the ids are
    // looked up before, with user() and group(). False when it could not.
    static bool become(uid_t user, gid_t group);
};

} // namespace KeysteadTest
