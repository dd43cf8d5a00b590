#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace KeysteadTest {

// The bytes the process has allocated and not freed, as glibc counts them over every arena and its
// separately mapped blocks; -1 where the C library does not count them. Unlike the resident size,
// it does not depend on how the allocator's free pages lie after what ran before in the process.
inline long long heapInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
#else
    return -1;
#endif
}

} // namespace KeysteadTest
