#pragma once

#include <string>

namespace KeysteadTest {

// Every test program runs in a home of its own: before anything else of the program runs (before
// main() and the other static objects, while no thread runs), HOME and the XDG folders
// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR) are pointed into
// a fresh folder "keystead-test-home-XXXXXX" in the temporary folder, which goes with everything in
// it when the program ends. What the program, Qt (the file dialog's QtProject.conf) and the
// programs a test starts write into the user's folders lands there, never in the home of the user
// who runs the suite. A program that cannot make the folder stops at once. A test program that a
// test program started (a death test run again in a process of its own) stays in the home of the one
// that started it, which KEYSTEAD_TEST_HOME names while HOME still does, and leaves it to that one.
//
// Every program that ctest runs carries it (the helpers of cmake/KeysteadHelpers.cmake link it,
// and EveryTestProgramHasAHomeOfItsOwn checks); a test that needs another home sets its own.
class TestHome
{
public:
    // The folder this process made; HOME named it when the program started.
    static const std::string& path();
};

} // namespace KeysteadTest
