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
void clearLog();
// Lines of the call log that begin with this text (a function name, maybe with its arguments).
int callCount(const std::string& linePrefix);
// While on, every later line of the call log names the thread that made the call.
void logThreads(bool on);
// The kernel id of the calling thread, as the call log names it.
long currentThread();
// The lines of this call log made on the thread with that kernel id (thread logging was on).
std::vector<std::string> callsOnThread(const std::string& log, long thread);

} // namespace StandInControl
