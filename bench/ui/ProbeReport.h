#pragma once

#include <string>

// What a probe process tells the benchmark: one "probe <name> <value>" line per fact on its
// standard output, each written with one unbuffered write so that nothing waits in a buffer when
// the process ends. The benchmark passes over every other line the program may print there.
class ProbeReport
{
public:
    // Writes "<event> <now>", the CLOCK_MONOTONIC time in nanoseconds, and "<event>-cpu-us <cpu>", the
    // process's CPU time so far (every thread) in microseconds. The benchmark reads the same clock
    // just before it starts the process, so the difference counts from process start.
    void stamp(const std::string& event) const;
    void write(const std::string& name, long long value) const;

    // The process's peak resident set so far (VmHWM), in KiB; -1 when it cannot be read.
    static long long peakResidentKiB();

private:
    void writeLine(const std::string& line) const;
};
