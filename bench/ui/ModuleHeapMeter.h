#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Tells the live heap of the token modules apart from the rest of the benchmark's process. The
// stand-ins and SoftHSM2 run in the process that runs the window, so glibc's count of allocated
// bytes holds both; a long run that should show the window's heap flat needs the two apart.
//
// Once started, every allocation of the process is classed by its call stack: a block whose stack
// passes through the code of one of the named libraries is the modules' (the stand-in's state and
// call log, SoftHSM2's object store, and what they have OpenSSL or the C++ runtime allocate for
// them), any other block is the rest's. The modules' blocks are kept in a table of their own until
// they are freed, wherever that happens.
//
// The process's malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc and free are
// defined next to this class (ModuleHeapMeter.cpp), so the file is linked into the benchmark's
// executable itself, not into a library; they forward to glibc's allocator and cost one test of a
// flag until start() is called. Walking each allocation's stack slows the process down several
// times, so start it only in a run that measures the heap.
class ModuleHeapMeter
{
public:
    static constexpr std::size_t MaxLibraries = 4;

    struct Reading
    {
        // glibc's allocated bytes, in its arenas and in chunks of their own.
        std::size_t total = 0;
        // The modules' share of them, and each library's, in the order given to start(): a block
        // is the library's nearest to the allocation on its stack (SoftHSM2's, when the stand-in
        // calls SoftHSM2 and SoftHSM2 allocates).
        std::size_t modules = 0;
        std::array<std::size_t, MaxLibraries> byLibrary{};
        std::size_t blocks = 0;
        // False once the table of the modules' blocks was full: from then on new blocks of the
        // modules are counted as the rest's.
        bool complete = true;
    };

    // Loads the libraries (paths, at most MaxLibraries) and keeps them loaded, so their code stays
    // where it was found, then starts classing allocations. Before anything else loads or calls
    // them. False, with the reason, when a library cannot be loaded.
    static bool start(const std::vector<std::string>& libraries, std::string& error);
    static bool started();
    static Reading read();
    // glibc's allocated bytes, whether the meter runs or not.
    static std::size_t liveHeapBytes();
};
