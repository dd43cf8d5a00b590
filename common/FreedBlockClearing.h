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

extern std::atomic<int> windows;

} // namespace FreedBlockClearing
