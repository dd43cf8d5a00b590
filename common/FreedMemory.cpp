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

FreedMemory::Clearing::Clearing()
{
    FreedBlockClearing::windows.open.fetch_add(1, std::memory_order_acq_rel);
}

FreedMemory::Clearing::~Clearing()
{
    FreedBlockClearing::windows.open.fetch_sub(1, std::memory_order_acq_rel);
}
