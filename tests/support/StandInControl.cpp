/*
 * Reaches the module's test control: each call looks up a symbol by name through one handle that
 * lasts the whole process, casts it to the expected signature and calls it. Most calls expect a
 * result of 0 and record a failure otherwise, without stopping the test. The call log and the
 * watched calls are read as text, and helpers split that text into lines or count its lines. The
 * watch functions pair up: watchTheGuiThread at set-up, expectNoCallOnTheGuiThread at tear-down,
 * with OwnCalls around the test's own calls in between.
 */
#include "tests/support/StandInControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/SoftHsmFixture.h"
#include "tests/support/WaitUntil.h"

namespace StandInControl {

// The static local opens the module once, on first use. A failed open or lookup is recorded as a
// test failure, and null is returned.
void* symbol(const char* name)
{
    // Kept for the whole process, so the module's state (injections, call log) outlives the
    // binding's own load and unload.
    static void* handle = ::dlopen(SoftHsmFixture::modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    void* found = handle ? ::dlsym(handle, name) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void reset()
{
    // The result is not checked.
    function<int (*)()>("simp11_reset")();
}

void inject(const char* name, CK_RV rv, int count)
{
    EXPECT_EQ(function<int (*)(const char*, CK_RV, int)>("simp11_inject")(name, rv, count), 0);
}

void injectThrow(const char* name)
{
    EXPECT_EQ(function<int (*)(const char*)>("simp11_inject_throw")(name), 0);
}

void setUnrecognised(CK_SLOT_ID slot, bool unrecognised)
{
    EXPECT_EQ(function<int (*)(CK_SLOT_ID, int)>("simp11_set_unrecognised")(slot, unrecognised ? 1 : 0), 0);
}

namespace {

// The first call, with no buffer, gives the text's length; the buffer gets one more byte for the
// terminator, which is cut off again. For a log of 10 characters: a string of 11, the read fills
// 10 plus the terminator, and it is resized to 10.
std::string textOf(const char* reader)
{
    auto read = function<size_t (*)(char*, size_t)>(reader);
    std::string text(read(nullptr, 0) + 1, '\0');
    read(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

} // namespace

std::string callLog()
{
    return textOf("simp11_call_log");
}

void clearLog()
{
    function<int (*)()>("simp11_clear_log")();
}

int openSessions()
{
    return function<int (*)()>("simp11_open_sessions")();
}

// The leading newline lets the first line match like any other, and the needle matches only at the
// start of a line. Example: the log "C_Login\nC_Logout\n" with the prefix "C_Log" counts 2.
int callCount(const std::string& linePrefix)
{
    const std::string log = "\n" + callLog();
    const std::string needle = "\n" + linePrefix;
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

void logThreads(bool on)
{
    EXPECT_EQ(function<int (*)(int)>("simp11_log_threads")(on ? 1 : 0), 0);
}

// The kernel's thread id, not pthread_self(), because that is the id the call log writes.
long currentThread()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// A line is kept only when it ends with " thread=<id>", so thread 42 does not match a line ending
// in thread=142.
std::vector<std::string> callsOnThread(const std::string& log, long thread)
{
    const std::string suffix = " thread=" + std::to_string(thread);
    std::vector<std::string> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            calls.push_back(line);
        }
    }
    return calls;
}

void hold(const char* name)
{
    EXPECT_EQ(function<int (*)(const char*)>("simp11_hold")(name), 0);
}

void release(const char* name)
{
    EXPECT_EQ(function<int (*)(const char*)>("simp11_release")(name), 0);
}

// Polls the held count through waitUntil with a limit of 30000, and is true as soon as at least
// `count` calls wait.
bool awaitHeld(const char* name, int count)
{
    auto held = function<int (*)(const char*)>("simp11_held");
    return KeysteadTest::waitUntil([&] { return held(name) >= count; }, 30000);
}

void watchThread(long thread)
{
    EXPECT_EQ(function<int (*)(long)>("simp11_watch_thread")(thread), 0);
}

std::vector<std::string> watchedCalls()
{
    std::vector<std::string> calls;
    std::istringstream lines(textOf("simp11_watched_calls"));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

void watchTheGuiThread()
{
    watchThread(currentThread());
}

// The watch ends after the check even when it fails, because EXPECT_EQ does not return from the
// function.
void expectNoCallOnTheGuiThread()
{
    EXPECT_EQ(watchedCalls(), std::vector<std::string>()) << "module calls on the GUI thread, in the order made";
    watchThread(0);
}

// Pauses the watch until the destructor resumes it, so calls made in between are not kept as the
// watched thread's.
OwnCalls::OwnCalls()
{
    function<int (*)(long)>("simp11_watch_pause")(1);
}

OwnCalls::~OwnCalls()
{
    function<int (*)(long)>("simp11_watch_pause")(0);
}

} // namespace StandInControl
