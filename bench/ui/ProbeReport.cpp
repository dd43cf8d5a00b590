/*
 * Writes probe facts to standard output with direct write calls, with no stdio buffer in between,
 * and reads the peak resident set from /proc/self/status.
 */
#include "bench/ui/ProbeReport.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

void ProbeReport::stamp(const std::string& event) const
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    timespec cpu = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    write(event, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // Nanoseconds are truncated to whole microseconds, the unit the "-cpu-us" name carries.
    write(event + "-cpu-us", static_cast<long long>(cpu.tv_sec) * 1000000LL + cpu.tv_nsec / 1000);
}

void ProbeReport::write(const std::string& name, long long value) const
{
    writeLine("probe " + name + " " + std::to_string(value) + "\n");
}

long long ProbeReport::peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) {
            // atoll skips the blanks after "VmHWM:" and stops at the unit that follows the number.
            return std::atoll(line.c_str() + 6);
        }
    }
    return -1;
}

void ProbeReport::writeLine(const std::string& line) const
{
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        // A failed or zero-byte write drops the rest of the line; a partial write continues from
        // where it stopped.
        if (written <= 0) {
            return;
        }
        done += static_cast<size_t>(written);
    }
}
