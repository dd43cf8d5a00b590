/*
 * Keeps the process-wide test controls behind one mutex: per-function queues of injected results
 * and throws that take() consumes, hidden mechanisms, read-only class and attribute pairs, holds,
 * a bounded call log and the separate log of one watched thread. Holds park calls in
 * waitWhileHeld() until release(). Entry points log, then wait while held, then ask take() whether
 * to answer, throw or run. The condition variable released_ links the control side to held calls,
 * and release() and reset() notify it.
 */
#include "middleware/p11/FaultControl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Enough for any test sequence; older lines go first so a long run cannot grow without bound.
constexpr size_t kMaxLogLines = 20000;
// A watched thread should make no call at all: a few are enough to say which.
constexpr size_t kMaxWatchedLines = 200;
// Upper bound on one held call's wait, so a forgotten hold only delays the call.
constexpr auto kLongestHold = std::chrono::minutes(1);

long currentThread()
{
    // The kernel thread id from gettid, the same kind of id that watchThread() takes.
    return static_cast<long>(::syscall(SYS_gettid));
}

std::string joined(const std::deque<std::string>& lines)
{
    std::string text;
    // Every line, the last one too, ends in a newline.
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace

FaultControl& FaultControl::instance()
{
    // Built once, on first use, as a function-local static.
    static FaultControl control;
    return control;
}

FaultControl::FaultControl()
{
    // A program whose start must be caught in a module call has no control channel yet: the
    // functions SIMP11_HOLD names (a comma list) are held from the module's load on.
    const char* held = std::getenv("SIMP11_HOLD");
    std::string names = held != nullptr ? held : "";
    std::string::size_type from = 0;
    // Example: "C_Login,,C_Sign" holds C_Login and C_Sign, and the empty item between the commas
    // is skipped. Blanks are not trimmed, so " C_Sign" would hold a different name.
    while (from < names.size()) {
        const std::string::size_type comma = std::min(names.find(',', from), names.size());
        if (comma > from) {
            holds_.insert(names.substr(from, comma - from));
        }
        from = comma + 1;
    }
}

void FaultControl::inject(const std::string& function, CK_RV rv, int count, int after)
{
    Injection injection;
    injection.rv = rv;
    injection.count = count;
    // A negative after counts as none.
    injection.after = std::max(after, 0);
    add(function, injection);
}

void FaultControl::injectMade(const std::string& function, CK_RV rv, int count, int after)
{
    Injection injection;
    injection.rv = rv;
    injection.count = count;
    injection.after = std::max(after, 0);
    injection.made = true;
    add(function, injection);
}

void FaultControl::add(const std::string& function, const Injection& injection)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A non-positive count drops every queued injection of the function, not just the latest one.
    if (injection.count <= 0) {
        injections_.erase(function);
        return;
    }
    // Injections queue per function in order; a later one waits until the earlier one is used up.
    injections_[function].push_back(injection);
}

void FaultControl::injectThrow(const std::string& function)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Injection injection;
    // The count is 1 and rv stays CKR_OK; take() reports Throw for it.
    injection.count = 1;
    injection.doThrow = true;
    injections_[function].push_back(injection);
}

FaultControl::Action FaultControl::take(const char* function, CK_RV* rv)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = injections_.find(function);
    if (it == injections_.end() || it->second.empty()) {
        return Action::None;
    }
    Injection& next = it->second.front();
    // Only the front injection counts down its after. With after 1 and count 2, the first call
    // passes, the second and third get the injection, and the fourth passes again.
    if (next.after > 0) {
        --next.after;
        return Action::None;
    }
    // Throw takes precedence over made; rv is written for every action but None.
    Action action = next.doThrow ? Action::Throw : next.made ? Action::MadeThenReturn : Action::Return;
    *rv = next.rv;
    if (--next.count <= 0) {
        it->second.pop_front();
        // The empty queue is removed, so the map only holds functions with pending injections.
        if (it->second.empty()) {
            injections_.erase(it);
        }
    }
    return action;
}

void FaultControl::hideMechanism(CK_MECHANISM_TYPE mechanism)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hidden_.insert(mechanism);
}

bool FaultControl::hidden(CK_MECHANISM_TYPE mechanism) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hidden_.count(mechanism) != 0;
}

void FaultControl::fixAttribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fixed_.insert({objectClass, type});
}

bool FaultControl::fixed(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fixed_.count({objectClass, type}) != 0;
}

bool FaultControl::fixedForAnyClass(CK_ATTRIBUTE_TYPE type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(fixed_.begin(), fixed_.end(), [type](const auto& entry) { return entry.second == type; });
}

void FaultControl::hold(const std::string& function)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holds_.insert(function);
}

void FaultControl::release(const std::string& function)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holds_.erase(function);
    // Every held call wakes and rechecks its own function, so only the calls now released go on.
    released_.notify_all();
}

int FaultControl::held(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = waiting_.find(function);
    return it == waiting_.end() ? 0 : it->second;
}

void FaultControl::waitWhileHeld(const char* function)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Calls of a function that is not held return without waiting or being counted.
    if (holds_.count(function) == 0) {
        return;
    }
    ++waiting_[function];
    // The predicate ignores spurious wakeups; after a minute the call goes on even while still
    // held.
    released_.wait_for(lock, kLongestHold, [&] { return holds_.count(function) == 0; });
    // The entry is erased at zero, so held() reports 0 and the map does not grow.
    if (--waiting_[function] == 0) {
        waiting_.erase(function);
    }
}

void FaultControl::watchThread(long thread)
{
    std::lock_guard<std::mutex> lock(mutex_);
    watched_ = thread;
    // A new watch starts unpaused with an empty list.
    watchPauses_ = 0;
    watchedLog_.clear();
}

long FaultControl::watchedThread() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return watched_;
}

void FaultControl::pauseWatch(bool pause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Nested pauses count up and down; an unmatched resume leaves the counter at zero.
    watchPauses_ += pause ? 1 : (watchPauses_ > 0 ? -1 : 0);
}

std::string FaultControl::watchedCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return joined(watchedLog_);
}

void FaultControl::log(const std::string& line)
{
    // Taken before locking, since the thread id needs no mutex.
    const long thread = currentThread();
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(logThreads_ ? line + " thread=" + std::to_string(thread) : line);
    // Only the oldest line goes, so at most kMaxLogLines are kept.
    if (log_.size() > kMaxLogLines) {
        log_.pop_front();
    }
    // The watched list keeps its first kMaxWatchedLines lines, without the thread suffix, and then
    // stops growing until watchThread() is called again.
    if (watched_ != 0 && thread == watched_ && watchPauses_ == 0 && watchedLog_.size() < kMaxWatchedLines) {
        watchedLog_.push_back(line);
    }
}

std::string FaultControl::callLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return joined(log_);
}

void FaultControl::setLogThreads(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logThreads_ = on;
}

void FaultControl::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void FaultControl::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    injections_.clear();
    hidden_.clear();
    fixed_.clear();
    log_.clear();
    logThreads_ = false;
    holds_.clear();
    // Wakes held calls so that they see their holds gone; the watched thread and its list stay as
    // they are.
    released_.notify_all();
}

char* FaultControl::thrownText()
{
    // A static buffer, so the pointer stays valid after the throw and is the same on every call.
    static char text[] = "injected failure";
    return text;
}
