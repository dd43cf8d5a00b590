#pragma once

#include <atomic>

// The program's own free(), realloc() and reallocarray() (FreedBlockClearing.cpp), which overwrite
// every block they are handed while `windows` is above zero, before the C library's allocator takes
// it back. FreedMemory::Clearing counts the windows; the three functions come into a program
// together with the counter, so every program that uses a Clearing has them.
//
// A program that defines the counter itself gets the C library's functions as they are: the
// benchmarks that weigh what the three cost outside a window do that.
namespace FreedBlockClearing {

// A cache line of its own: every free() of every thread reads it, and a neighbour written by some
// thread would make each of those reads wait for the line.
struct alignas(64) Windows
{
    std::atomic<int> open{0};
};

extern Windows windows;

} // namespace FreedBlockClearing
