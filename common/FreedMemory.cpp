#include "common/FreedMemory.h"

#include "common/FreedBlockClearing.h"

// Any C library header says which library this is (glibc defines __GLIBC__ in features.h).
#include <atomic>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// What the callers let go since the last walk began.
std::atomic<size_t> letGoSinceWalk{0};
// One walk at a time: a second would only wait for the first's arena locks.
std::mutex walking;

void walk()
{
    letGoSinceWalk.store(0);
    malloc_trim(0);
}
#endif

} // namespace

void FreedMemory::letGo(size_t bytes)
{
#if defined(__GLIBC__)
    if (letGoSinceWalk.fetch_add(bytes) + bytes < WorthGivingBack) {
        return;
    }
    const std::unique_lock<std::mutex> lock(walking, std::try_to_lock);
    if (lock.owns_lock()) {
        walk();
    }
#else
    (void)bytes;
#endif
}

void FreedMemory::giveBack()
{
#if defined(__GLIBC__)
    const std::lock_guard<std::mutex> lock(walking);
    walk();
#endif
}

// Defined here, in every program that links the helpers, and read by the program's own free() and
// realloc() only in the programs that carry them.
FreedBlockClearing::Windows FreedBlockClearing::windows;
std::atomic<void*> FreedBlockClearing::probe{nullptr};
std::atomic<bool> FreedBlockClearing::probeCleared{false};

bool FreedMemory::clearsFreedBlocks()
{
    static const bool clears = [] {
        // Through pointers the compiler cannot see through, so that it keeps the pair as it stands.
        void* (*volatile allocate)(size_t) = std::malloc;
        void (*volatile release)(void*) = std::free;
        void* const block = allocate(64);
        if (block == nullptr) {
            return false;
        }
        FreedBlockClearing::probe.store(block);
        {
            const Clearing clearing;
            release(block);
        }
        FreedBlockClearing::probe.store(nullptr);
        return FreedBlockClearing::probeCleared.exchange(false);
    }();
    return clears;
}

FreedMemory::Clearing::Clearing()
{
    FreedBlockClearing::windows.open.fetch_add(1, std::memory_order_acq_rel);
}

FreedMemory::Clearing::~Clearing()
{
    FreedBlockClearing::windows.open.fetch_sub(1, std::memory_order_acq_rel);
}
