#include "platform/system/FreedBlockClearing.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// How many bytes at the address hold 'A', as /proc/self/mem has them: memory the allocator took
// back, read without touching it through a pointer and without allocating (which could take the
// very block back).
std::size_t countOfA(const void* address, std::size_t size)
{
    static unsigned char bytes[128 * 1024];
    if (size > sizeof bytes) {
        ADD_FAILURE() << "a block larger than the buffer";
        return size;
    }
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    const ssize_t got =
        ::pread(memory, bytes, size, static_cast<off_t>(reinterpret_cast<uintptr_t>(address)));
    ::close(memory);
    EXPECT_EQ(got, static_cast<ssize_t>(size));
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += bytes[i] == 'A' ? 1 : 0;
    }
    return count;
}

// A block filled with 'A', freed on a thread of its own that then ends: its address.
unsigned char* filledAndFreed(std::size_t size)
{
    unsigned char* block = nullptr;
    std::thread([&block, size] {
        block = static_cast<unsigned char*>(std::malloc(size));
        std::memset(block, 'A', size);
        std::free(block);
    }).join();
    return block;
}

// How many of the block's bytes still hold 'A'. The allocator keeps its own list in the first bytes
// and the next block's size in the last.
std::size_t bytesKept(const unsigned char* block, std::size_t size)
{
    return countOfA(block + 16, size - 32);
}

} // namespace

// Once the program has asked for it, a block it frees no longer holds what it held: a large one (as
// the network stack's buffers of a request body are) at once, a small one at the latest when the
// thread that freed it ends (as the network stack's thread does with its manager).
TEST(FreedBlockClearingTest, AFreedBlockNoLongerHoldsItsBytes)
{
    ASSERT_TRUE(Platform::FreedBlockClearing::enable());
    for (const std::size_t size : {std::size_t(4096), std::size_t(94000)}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 'A', size);
        std::free(block);
        EXPECT_EQ(bytesKept(block, size), 0u);
    }
    for (const std::size_t size : {std::size_t(48), std::size_t(200), std::size_t(1000), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        const unsigned char* block = filledAndFreed(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(bytesKept(block, size), 0u);
    }
}
