#pragma once

#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

// The token module stand-in's test control, reached through the process's own handle on the
// module: the binding under test loads the same file, so both see one module state.
namespace StandInControl {

void* symbol(const char* name);

template <typename F>
F function(const char* name)
{
    return reinterpret_cast<F>(symbol(name));
}

void reset();
void inject(const char* function, CK_RV rv, int count = 1);
void injectThrow(const char* function);
void setUnrecognised(CK_SLOT_ID slot, bool unrecognised);
std::string callLog();
// The sessions the module holds open now, on every slot (refused opens are none).
int openSessions();
void clearLog();
// Lines of the call log that begin with this text (a function name, maybe with its arguments).
int callCount(const std::string& linePrefix);
// While on, every later line of the call log names the thread that made the call.
void logThreads(bool on);
// The kernel id of the calling thread, as the call log names it.
long currentThread();
// The lines of this call log made on the thread with that kernel id (thread logging was on).
std::vector<std::string> callsOnThread(const std::string& log, long thread);

// Calls of the function wait at their start until released, as on a slow card (a minute at most).
void hold(const char* function);
void release(const char* function);
// Handles events until `count` calls of the held function wait; false after the time-out.
bool awaitHeld(const char* function, int count = 1);

// From now on the calls made on the thread with this kernel id (0: none) are kept apart from the
// call log, whatever clears that log.
void watchThread(long thread);
// The calls the watched thread made since the watch began, one line per call.
std::vector<std::string> watchedCalls();
// A test's GUI thread from set-up to tear-down: watched from now on, then expected to have made no
// call (but the test's own, in OwnCalls), which ends the watch. On a real card every call there would
// freeze the window.
void watchTheGuiThread();
void expectNoCallOnTheGuiThread();

// While it lives, the calls the test itself makes on the watched thread (to set up or to check
// the token) are not counted as the program's.
class OwnCalls
{
public:
    OwnCalls();
    ~OwnCalls();
    OwnCalls(const OwnCalls&) = delete;
    OwnCalls& operator=(const OwnCalls&) = delete;
};

} // namespace StandInControl
