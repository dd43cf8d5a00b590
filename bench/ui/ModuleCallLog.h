#pragma once

#include <map>
#include <string>

// The call log of the token module stand-in that this process has already loaded, reached through
// a handle of its own on the same file. It never loads the module: when the process has not loaded
// it, the log reads as empty.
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
    // Calls per function name (the first word of each line).
    static std::map<std::string, int> countByFunction(const std::string& log);

private:
    void* m_module = nullptr;
    size_t (*m_read)(char*, size_t) = nullptr;
};
