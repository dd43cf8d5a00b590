#include "common/FreedMemory.h"

// Any C library header says which library this is (glibc defines __GLIBC__ in features.h).
#include <atomic>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEYSTEAD_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEYSTEAD_ADDRESS_SANITIZER 1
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

// The Clearings that live; the setting changes only under the lock, so that a Clearing that ends
// while another begins never leaves the setting off beside a living one.
std::mutex clearingLock;
int clearings = 0;

// What the allocator overwrites freed blocks with: neither zero (which turns the setting off) nor a
// printable character.
[[maybe_unused]] constexpr int FreedByte = 0xa5;

void setClearing(bool on)
{
#if defined(KEYSTEAD_ADDRESS_SANITIZER)
    // The sanitizer's mallopt does nothing: what its allocator frees is filled by its options.
    (void)on;
#elif defined(__GLIBC__)
    ::mallopt(M_PERTURB, on ? FreedByte : 0);
#else
    (void)on;
#endif
}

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
    const std::lock_guard<std::mutex> lock(clearingLock);
    if (clearings++ == 0) {
        setClearing(true);
    }
}

FreedMemory::Clearing::~Clearing()
{
    const std::lock_guard<std::mutex> lock(clearingLock);
    if (--clearings == 0) {
        setClearing(false);
    }
}

bool FreedMemory::Clearing::active()
{
    const std::lock_guard<std::mutex> lock(clearingLock);
    return clearings > 0;
}

void FreedMemory::clearThreadCache()
{
#if defined(__GLIBC__) && !defined(KEYSTEAD_ADDRESS_SANITIZER)
    // glibc keeps up to seven freed blocks of each size from 24 to 1,032 bytes, in steps of 16, per
    // thread (more only if the process was told so from outside); taking more of a size than it
    // keeps empties that size's list.
    constexpr size_t Smallest = 24;
    constexpr size_t Largest = 1032;
    constexpr size_t Step = 16;
    constexpr int PerSize = 16;
    void* taken[PerSize];
    for (size_t size = Smallest; size <= Largest; size += Step) {
        int count = 0;
        for (; count < PerSize; ++count) {
            taken[count] = std::malloc(size);
            if (taken[count] == nullptr) {
                break;
            }
            // Through a volatile pointer, so that the compiler does not drop a write to memory
            // that is freed next.
            auto* bytes = static_cast<volatile unsigned char*>(taken[count]);
            for (size_t index = 0, usable = malloc_usable_size(taken[count]); index < usable; ++index) {
                bytes[index] = 0;
            }
        }
        while (count > 0) {
            std::free(taken[--count]);
        }
    }
#endif
}

