#include "middleware/p11/FaultControl.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Enough for any test sequence; older lines go first so a long run cannot grow without bound.
constexpr size_t kMaxLogLines = 20000;

} // namespace

FaultControl& FaultControl::instance()
{
    static FaultControl control;
    return control;
}

void FaultControl::inject(const std::string& function, CK_RV rv, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (count <= 0) {
        injections_.erase(function);
        return;
    }
    Injection injection;
    injection.rv = rv;
    injection.count = count;
    injections_[function].push_back(injection);
}

void FaultControl::injectThrow(const std::string& function)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Injection injection;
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
    Action action = next.doThrow ? Action::Throw : Action::Return;
    *rv = next.rv;
    if (--next.count <= 0) {
        it->second.pop_front();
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

void FaultControl::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(logThreads_ ? line + " thread=" + std::to_string(::syscall(SYS_gettid)) : line);
    if (log_.size() > kMaxLogLines) {
        log_.pop_front();
    }
}

std::string FaultControl::callLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& line : log_) {
        text += line;
        text += '\n';
    }
    return text;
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
    log_.clear();
    logThreads_ = false;
}

char* FaultControl::thrownText()
{
    static char text[] = "injected failure";
    return text;
}
