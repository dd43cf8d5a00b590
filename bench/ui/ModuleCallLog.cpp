/*
 * Reads the call log and control functions of a module the process has already loaded, through a
 * handle of its own opened with RTLD_NOLOAD, so the constructor never loads it. text() asks the
 * log reader for the length first, then reads into a buffer of that size, and countByFunction and
 * total parse the resulting text line by line.
 */
#include "bench/ui/ModuleCallLog.h"

#include <algorithm>
#include <dlfcn.h>

ModuleCallLog::ModuleCallLog(const std::string& modulePath)
    : m_module(::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD))
{
    if (m_module == nullptr) {
        return;
    }
    m_read = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_module, "simp11_call_log"));
}

ModuleCallLog::~ModuleCallLog()
{
    if (m_module != nullptr) {
        ::dlclose(m_module);
    }
}

std::string ModuleCallLog::text() const
{
    if (m_read == nullptr) {
        return std::string();
    }
    // A first call with a null buffer gives the length; the extra byte is dropped by the resize
    // below, and a log that grew in between is cut at the buffer's size.
    std::string log(m_read(nullptr, 0) + 1, '\0');
    const size_t length = m_read(log.data(), log.size());
    log.resize(std::min(length, log.size() - 1));
    return log;
}

void ModuleCallLog::clear() const
{
    if (auto clearLog = control<int (*)()>("simp11_clear_log")) {
        clearLog();
    }
}

void* ModuleCallLog::symbol(const char* name) const
{
    return m_module != nullptr ? ::dlsym(m_module, name) : nullptr;
}

std::map<std::string, int> ModuleCallLog::countByFunction(const std::string& log)
{
    std::map<std::string, int> calls;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        // A last line without a newline still counts, and empty lines are skipped: "open 1\nclose"
        // gives open 1, close 1.
        end = end == std::string::npos ? log.size() : end;
        const std::string line = log.substr(at, end - at);
        if (!line.empty()) {
            ++calls[line.substr(0, line.find(' '))];
        }
        at = end + 1;
    }
    return calls;
}

int ModuleCallLog::total(const std::string& log)
{
    int calls = 0;
    for (const auto& entry : countByFunction(log)) {
        calls += entry.second;
    }
    return calls;
}
