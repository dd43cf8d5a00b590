#pragma once

#include <atomic>

// What FreedMemory (in keystead_common, which every program links) shares with the program's own
// free() and realloc() (FreedBlockClearing.cpp, in keystead_freed_block_clearing), which overwrite
// every block they are handed while `windows` is above zero, before the allocator takes it back.
// Only the programs that the build names carry the two functions (keystead_clear_freed_blocks in
// cmake/KeysteadHelpers.cmake): keystead, and the tests and benchmarks that weigh or rely on them.
// In any other program the counter is counted and nothing reads it.
namespace FreedBlockClearing {

// A cache line of its own: every free() of every thread reads it, and a neighbour written by some
// thread would make each of those reads wait for the line.
struct alignas(64) Windows
{
    std::atomic<int> open{0};
};

extern Windows windows;

// How a program learns whether its blocks are overwritten (FreedMemory::clearsFreedBlocks): it
// frees `probe` inside a window, and the program's free() sets `probeCleared` when it overwrote
// that very block. Nothing sets it when the functions are not in the program, when the allocator
// after them does not tell the size of its blocks, or when another free() stands in their place
// (valgrind's tools put their own in place of every program's).
extern std::atomic<void*> probe;
extern std::atomic<bool> probeCleared;

} // namespace FreedBlockClearing
