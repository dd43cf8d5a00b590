#pragma once

#include <map>
#include <string>

// The call log and the other test controls of the token module stand-in that this process has
// already loaded, reached through a handle of its own on the same file. It never loads the module:
// when the process has not loaded it, the log reads as empty and there are no controls.
class ModuleCallLog
{
public:
    explicit ModuleCallLog(const std::string& modulePath);
    ~ModuleCallLog();

    ModuleCallLog(const ModuleCallLog&) = delete;
    ModuleCallLog& operator=(const ModuleCallLog&) = delete;

    bool found() const { return m_read != nullptr; }
    // One line per module call, oldest first.
    std::string text() const;
    void clear() const;
    // A control function of the stand-in (its ControlApi.h), or null.
    template <typename F>
    F control(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }
    // Calls per function name (the first word of each line).
    static std::map<std::string, int> countByFunction(const std::string& log);
    // All the calls of the log.
    static int total(const std::string& log);

private:
    void* symbol(const char* name) const;

    void* m_module = nullptr;
    size_t (*m_read)(char*, size_t) = nullptr;
};
