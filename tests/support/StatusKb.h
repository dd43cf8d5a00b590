#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace KeysteadTest {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read. Plain C++, so
// tests without Qt use it too.
inline long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

} // namespace KeysteadTest
