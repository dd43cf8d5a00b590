#include "common/FreedMemory.h"

// Any C library header says which library this is (glibc defines __GLIBC__ in features.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define KEYSTEAD_SLACK_KNOWN 1

std::optional<size_t> residentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) {
        return std::nullopt;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    if (read != 2) {
        return std::nullopt;
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What the process holds in memory beyond what the C library has handed out: code, stacks, and the
// freed memory the C library keeps in memory. Only the last changes much between two calls.
std::optional<size_t> residentSlack()
{
    const std::optional<size_t> resident = residentBytes();
    if (!resident) {
        return std::nullopt;
    }
    const struct mallinfo2 heap = mallinfo2();
    const size_t inUse = heap.uordblks + heap.hblkhd;
    return *resident > inUse ? *resident - inUse : 0;
}
#endif

} // namespace

void FreedMemory::giveBack()
{
#if defined(__GLIBC__)
#if defined(KEYSTEAD_SLACK_KNOWN)
    static std::mutex guard;
    static std::optional<size_t> slackAfterLastWalk;
    const std::lock_guard<std::mutex> lock(guard);
    const std::optional<size_t> slack = residentSlack();
    if (slack && slackAfterLastWalk && *slack < *slackAfterLastWalk + WorthGivingBack) {
        // Memory freed and taken up again meanwhile counts from the lowest point seen.
        slackAfterLastWalk = std::min(*slackAfterLastWalk, *slack);
        return;
    }
    malloc_trim(0);
    slackAfterLastWalk = residentSlack();
#else
    malloc_trim(0);
#endif
#endif
}
