#include "common/FreedBlockClearing.h"

// Built only with glibc and only without a sanitizer in the build's flags (common/CMakeLists.txt):
// a sanitizer's allocator stands in front of every other, its own free() included.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <pthread.h>
#include <sched.h>

// These stand in front of the allocator's functions of the same names for the whole process: a
// program's own definitions come before those of every shared library, Qt's and the C++ library's
// (whose delete calls free) included, and so do glibc's own frees inside itself (stdio buffers,
// name lookups, its reallocarray's realloc), which go through the symbol table as well. Each block
// goes on to the allocator that made it: the library of the malloc the program's calls are bound to,
// glibc's or one preloaded in its place (jemalloc, glibc's checking allocator), whose free and
// realloc are found once with dlsym(RTLD_NEXT). A block is overwritten only when that library also
// says how large its blocks are (malloc_usable_size); else blocks go on as they are, and the
// program's log says so once (FreedMemory::clearsFreedBlocks).
//
// calloc, malloc and the aligned allocations are not defined here: they reach the allocator
// directly. glibc's reallocarray is not either: it calls realloc through the symbol table, so the
// realloc below.

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, size_t);
using MallocFunction = void* (*)(size_t);
using UsableSizeFunction = size_t (*)(void*);

// The allocator after the program's functions.
struct NextAllocator
{
    FreeFunction free = nullptr;
    ReallocFunction realloc = nullptr;
    // Both null when the blocks cannot be overwritten: the size of a block is not known.
    MallocFunction malloc = nullptr;
    UsableSizeFunction usableSize = nullptr;
};

enum Lookup
{
    NotLookedUp,
    LookingUp,
    LookedUp,
};

NextAllocator nextAllocator;
std::atomic<int> lookup{NotLookedUp};
std::atomic<pthread_t> lookingUpThread{};

// The version under which glibc first defined its allocator's functions on this architecture. An
// allocator preloaded in glibc's place may define them under that version alone, as glibc's
// checking allocator does, where dlsym() without a version does not look.
#if defined(__x86_64__) && defined(__LP64__)
constexpr const char* FirstVersion = "GLIBC_2.2.5";
#elif defined(__aarch64__)
constexpr const char* FirstVersion = "GLIBC_2.17";
#elif defined(__i386__)
constexpr const char* FirstVersion = "GLIBC_2.0";
#else
constexpr const char* FirstVersion = nullptr;
#endif

// The library that defines the function at that address; null when none does.
const void* libraryOf(const void* function)
{
    Dl_info info{};
    return dladdr(function, &info) != 0 ? info.dli_fbase : nullptr;
}

// The definition of `name` that comes after the program's in the lookup order, from the same library
// as `allocate`: the allocator that made the blocks the program frees. Null when that library has
// none.
void* definitionBeside(const char* name, const void* allocate)
{
    const void* library = libraryOf(allocate);
    for (void* definition : {FirstVersion != nullptr ? dlvsym(RTLD_NEXT, name, FirstVersion) : nullptr,
                             dlsym(RTLD_NEXT, name)}) {
        if (definition != nullptr && library != nullptr && libraryOf(definition) == library) {
            return definition;
        }
    }
    return nullptr;
}

NextAllocator lookUp()
{
    // The malloc this program's calls are bound to: the first in the process's lookup order, under
    // the version the program asks for. Its library's free and realloc take the blocks back.
    MallocFunction allocate = &::malloc;
    NextAllocator found;
    found.free = reinterpret_cast<FreeFunction>(definitionBeside("free", reinterpret_cast<void*>(allocate)));
    found.realloc = reinterpret_cast<ReallocFunction>(definitionBeside("realloc", reinterpret_cast<void*>(allocate)));
    if (found.free == nullptr || found.realloc == nullptr) {
        // Not one library's: the next definitions as they come, and no block overwritten.
        found.free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
        found.realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
        return found;
    }
    const auto usableSize = reinterpret_cast<UsableSizeFunction>(
        definitionBeside("malloc_usable_size", reinterpret_cast<void*>(allocate)));
    if (usableSize != nullptr) {
        found.malloc = allocate;
        found.usableSize = usableSize;
    }
    return found;
}

// The next allocator, looked up by the first call of any thread; null only inside that lookup on
// its own thread (dlsym may free a message of an earlier failed call), whose caller then does
// without. The first frees come long before main() (the C++ library's start), and the other
// threads wait for a lookup under way: it takes microseconds, once.
const NextAllocator* next()
{
    if (lookup.load(std::memory_order_acquire) == LookedUp) {
        return &nextAllocator;
    }
    int expected = NotLookedUp;
    if (lookup.compare_exchange_strong(expected, LookingUp, std::memory_order_acq_rel)) {
        lookingUpThread.store(pthread_self(), std::memory_order_release);
        nextAllocator = lookUp();
        lookup.store(LookedUp, std::memory_order_release);
        return &nextAllocator;
    }
    if (expected == LookingUp && pthread_equal(lookingUpThread.load(std::memory_order_acquire), pthread_self())) {
        return nullptr;
    }
    while (lookup.load(std::memory_order_acquire) != LookedUp) {
        sched_yield();
    }
    return &nextAllocator;
}

// The first call of each function goes through these, which look the allocator up and then put its
// function in their place: from then on a call costs one load of the pointer, as a call through
// the procedure linkage table does.
void freeAfterLookUp(void* block);
void* reallocAfterLookUp(void* block, size_t size);

std::atomic<FreeFunction> nextFree{freeAfterLookUp};
std::atomic<ReallocFunction> nextRealloc{reallocAfterLookUp};

void freeAfterLookUp(void* block)
{
    const NextAllocator* allocator = next();
    if (allocator == nullptr || allocator->free == nullptr) {
        // Freed by the lookup itself, before any allocator is known: the block is left where it is.
        return;
    }
    nextFree.store(allocator->free, std::memory_order_release);
    allocator->free(block);
}

void* reallocAfterLookUp(void* block, size_t size)
{
    const NextAllocator* allocator = next();
    if (allocator == nullptr || allocator->realloc == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    nextRealloc.store(allocator->realloc, std::memory_order_release);
    return allocator->realloc(block, size);
}

bool clearingFreedBlocks()
{
    return FreedBlockClearing::windows.open.load(std::memory_order_acquire) > 0;
}

// The whole block as the allocator gave it, which may be more than was asked for; nothing when the
// allocator does not say how large it is.
void overwrite(void* block)
{
    const NextAllocator* allocator = next();
    if (allocator == nullptr || allocator->usableSize == nullptr) {
        return;
    }
    explicit_bzero(block, allocator->usableSize(block));
    if (block == FreedBlockClearing::probe.load(std::memory_order_relaxed)) {
        FreedBlockClearing::probeCleared.store(true, std::memory_order_relaxed);
    }
}

} // namespace

// A block is overwritten before the allocator sees it, so no cache of the allocator's, a thread's
// small blocks kept for reuse included, keeps it as it was.
extern "C" void free(void* block) noexcept
{
    if (block != nullptr && clearingFreedBlocks()) {
        overwrite(block);
    }
    nextFree.load(std::memory_order_acquire)(block);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (block == nullptr || !clearingFreedBlocks()) {
        return nextRealloc.load(std::memory_order_acquire)(block, size);
    }
    const NextAllocator* allocator = next();
    if (allocator == nullptr || allocator->usableSize == nullptr) {
        return reallocAfterLookUp(block, size);
    }
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // Moved by hand: the allocator would free the old place inside itself, as it was. A block that
    // is large enough already stays where it is, whole.
    const size_t usable = allocator->usableSize(block);
    if (size <= usable) {
        return block;
    }
    void* moved = allocator->malloc(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, usable);
    free(block);
    return moved;
}
