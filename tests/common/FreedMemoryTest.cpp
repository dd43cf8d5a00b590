#include "common/FreedMemory.h"
#include "common/FreedBlockClearing.h"
#include "tests/support/ClearingBuild.h"
#include "tests/support/HeapWalks.h"
#include "tests/support/StatusKb.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Blocks of 16 KiB, small enough to come from the C library's arena rather than mappings of their
// own, each followed by a small block that stays: freed, they leave holes that the C library keeps
// unless asked to give their pages back.
class Holes
{
public:
    static constexpr size_t BlockSize = 16 * 1024;

    void fill(size_t mib)
    {
        const size_t count = (mib << 20) / BlockSize;
        for (size_t index = 0; index < count; ++index) {
            m_blocks.emplace_back(new char[BlockSize]);
            std::memset(m_blocks.back().get(), 1, BlockSize);
            m_keepers.emplace_back(new char[64]);
        }
    }
    void freeBlocks(size_t mib)
    {
        const size_t count = std::min(m_blocks.size(), (mib << 20) / BlockSize);
        m_blocks.erase(m_blocks.end() - static_cast<std::ptrdiff_t>(count), m_blocks.end());
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_keepers;
};

constexpr size_t MiB = 1u << 20;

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
    const ssize_t got = ::pread(memory, bytes, size, static_cast<off_t>(reinterpret_cast<uintptr_t>(address)));
    ::close(memory);
    EXPECT_EQ(got, static_cast<ssize_t>(size));
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += bytes[i] == 'A' ? 1 : 0;
    }
    return count;
}

// Fills the block with 'A' in every build: an optimising compiler drops a fill of a block that is
// freed next, and the barrier tells it that the bytes are read.
void filled(void* block, std::size_t size)
{
    std::memset(block, 'A', size);
    asm volatile("" : : "r"(block) : "memory");
}

using KeysteadTest::CarriesTheClearing;
using KeysteadTest::NoClearingHere;

// A block filled with 'A' and freed, and a block allocated after it that stays, so that the freed
// one does not join the heap's free top, which the C library may hand back to the system.
struct FreedBlock
{
    unsigned char* address = nullptr;
    std::unique_ptr<char[]> after;
};

FreedBlock filledAndFreed(std::size_t size)
{
    FreedBlock freed;
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    filled(block, size);
    freed.after.reset(new char[64]);
    freed.address = block;
    std::free(block);
    return freed;
}

// The same, freed on a thread of its own that then ends.
FreedBlock filledAndFreedOnAThread(std::size_t size)
{
    FreedBlock freed;
    std::thread([&freed, size] { freed = filledAndFreed(size); }).join();
    return freed;
}

// How many of the freed block's bytes still hold 'A'. The allocator keeps its own list in the first
// bytes and the next block's size in the last.
std::size_t bytesKept(const FreedBlock& block, std::size_t size)
{
    return countOfA(block.address + 16, size - 32);
}

// Memory let go since the last walk goes back once there is enough of it, and again after it was
// taken up and let go once more; a little let go is kept for the next allocations, without a walk.
TEST(FreedMemory, WhatWasLetGoSinceTheLastWalkGoesBackOnceItIsWorthIt)
{
#if defined(KEYSTEAD_SANITIZER_ALLOCATOR)
    GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's in this build";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "memory is given back only with glibc";
#endif
    FreedMemory::giveBack();
    Holes holes;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        holes.fill(64);
        holes.freeBlocks(64);
        const long held = KeysteadTest::statusKb("VmRSS");
        FreedMemory::letGo(64 * MiB);
        EXPECT_GT(held - KeysteadTest::statusKb("VmRSS"), 48 * 1024) << held;
    }

    holes.fill(64);
    holes.freeBlocks(4);
    const long held = KeysteadTest::statusKb("VmRSS");
    FreedMemory::letGo(4 * MiB);
    EXPECT_LT(held - KeysteadTest::statusKb("VmRSS"), 1024) << held;
}

// Whether to walk is decided from the callers' counts alone: what is let go in small parts adds up
// to one walk once it is worth it, and nothing on the way measures the heap, which would walk every
// arena under its lock as the giving back does.
TEST(FreedMemory, TheCallersCountsDecideWithoutMeasuringTheHeap)
{
#if defined(KEYSTEAD_SANITIZER_ALLOCATOR)
    GTEST_SKIP() << "a sanitizer's allocator stands in for the C library's in this build";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "memory is given back only with glibc";
#endif
    using KeysteadTest::HeapWalks;
    FreedMemory::giveBack();
    const unsigned long trims = HeapWalks::trims();
    const unsigned long measures = HeapWalks::measures();
    const size_t part = FreedMemory::WorthGivingBack / 4;
    for (int parts = 1; parts < 4; ++parts) {
        FreedMemory::letGo(part);
    }
    EXPECT_EQ(HeapWalks::trims(), trims);
    FreedMemory::letGo(part);
    EXPECT_EQ(HeapWalks::trims(), trims + 1);
    FreedMemory::letGo(part);
    EXPECT_EQ(HeapWalks::trims(), trims + 1);
    EXPECT_EQ(HeapWalks::measures(), measures);
}

// While a Clearing lives, a block the program frees no longer holds what it held, whatever its size
// and whichever thread frees it: the small ones too, which a thread that lives on keeps for its own
// reuse (as the window's thread does), and those a thread keeps when it ends.
TEST(FreedMemory, AFreedBlockNoLongerHoldsItsBytesWhileAClearingLives)
{
    if (!CarriesTheClearing) {
        GTEST_SKIP() << NoClearingHere;
    }
    const FreedMemory::Clearing clearing;
    for (const std::size_t size : {std::size_t(48), std::size_t(200), std::size_t(600), std::size_t(1000),
                                   std::size_t(4096), std::size_t(94000)}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(bytesKept(filledAndFreed(size), size), 0u);
        EXPECT_EQ(bytesKept(filledAndFreedOnAThread(size), size), 0u);
    }
}

// A block that realloc moves leaves nothing behind at its old place while a Clearing lives, and
// keeps its bytes at the new one; so does reallocarray, and a block that already has the room stays.
TEST(FreedMemory, ABlockMovedByReallocLeavesNothingBehind)
{
    if (!CarriesTheClearing) {
        GTEST_SKIP() << NoClearingHere;
    }
    const FreedMemory::Clearing clearing;
    for (const std::size_t size : {std::size_t(48), std::size_t(1000), std::size_t(94000)}) {
        SCOPED_TRACE(size);
        for (const bool asArray : {false, true}) {
            auto* block = static_cast<unsigned char*>(std::malloc(size));
            filled(block, size);
            const std::unique_ptr<char[]> after(new char[64]);
            auto* moved = static_cast<unsigned char*>(asArray ? ::reallocarray(block, 4, size) : std::realloc(block, 4 * size));
            ASSERT_NE(moved, nullptr);
            ASSERT_NE(moved, block);
            EXPECT_EQ(std::count(moved, moved + size, 'A'), static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(bytesKept(FreedBlock{block, nullptr}, size), 0u);
            std::free(moved);
        }
    }
    auto* block = static_cast<unsigned char*>(std::malloc(1000));
    filled(block, 1000);
    EXPECT_EQ(std::realloc(block, 500), block);
    EXPECT_EQ(std::count(block, block + 500, 'A'), 500);
    std::free(block);
}

// Clearings of several threads overlap: the clearing lasts until the last of them has ended, on
// whichever thread that is, and then nothing the program frees pays for it any more.
TEST(FreedMemory, TheClearingEndsWithTheLastOfOverlappingClearings)
{
    if (!CarriesTheClearing) {
        GTEST_SKIP() << NoClearingHere;
    }
    constexpr std::size_t Size = 4096;
    EXPECT_GT(bytesKept(filledAndFreed(Size), Size), Size / 2);

    std::optional<FreedMemory::Clearing> first;
    first.emplace();
    std::optional<FreedMemory::Clearing> second;
    std::thread([&second] { second.emplace(); }).join();
    first.reset();
    EXPECT_EQ(bytesKept(filledAndFreed(Size), Size), 0u);
    std::thread([&second] { second.reset(); }).join();
    EXPECT_GT(bytesKept(filledAndFreed(Size), Size), Size / 2);

    // Many threads at once, each beginning and ending Clearings of its own.
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([] {
            for (int round = 0; round < 1000; ++round) {
                const FreedMemory::Clearing clearing;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(bytesKept(filledAndFreed(Size), Size), Size / 2);
}

// Requests begin and end their clearings while other threads allocate: no setting of the allocator
// changes under them, so calloc's blocks are zero however the two meet. Blocks above the threshold
// from which the C library maps them on their own are those it does not zero itself when it can
// count on fresh pages.
TEST(FreedMemory, CallocOnOtherThreadsGivesZerosWhileClearingsBeginAndEnd)
{
#if defined(__GLIBC__) && !defined(KEYSTEAD_SANITIZER_ALLOCATOR)
    // Fixed, so that the freed blocks do not raise it above the size the threads ask for. Set
    // before any thread of the test starts.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    constexpr std::size_t Size = 300 * 1024;
    constexpr int PerThread = 150;
    std::atomic<bool> done{false};
    std::atomic<int> notZeroed{0};
    std::atomic<int> allocated{0};
    std::thread requests([&done] {
        while (!done.load()) {
            const FreedMemory::Clearing clearing;
            void* block = std::malloc(64);
            asm volatile("" : : "r"(block) : "memory");
            std::free(block);
        }
    });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < PerThread; ++round) {
                auto* block = static_cast<unsigned char*>(std::calloc(1, Size));
                ASSERT_NE(block, nullptr);
                if (std::count(block, block + Size, 0) != static_cast<std::ptrdiff_t>(Size)) {
                    ++notZeroed;
                }
                ++allocated;
                std::free(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    done = true;
    requests.join();
    EXPECT_EQ(allocated.load(), 3 * PerThread);
    EXPECT_EQ(notZeroed.load(), 0) << "of " << allocated.load();
}

// The program knows whether its freed blocks are overwritten, for its log: here, where nothing stands
// in the functions' place and glibc's allocator comes after them, exactly when it carries them.
TEST(FreedMemory, TheProgramKnowsWhetherItsFreedBlocksAreOverwritten)
{
    EXPECT_EQ(FreedMemory::clearsFreedBlocks(), CarriesTheClearing);
    // Nothing of the probe stays behind: no window left open (every later free would pay for it),
    // no block still named for the free() to watch, and no answer left set for a later probe.
    EXPECT_EQ(FreedBlockClearing::windows.open.load(), 0);
    EXPECT_EQ(FreedBlockClearing::probe.load(), nullptr);
    EXPECT_FALSE(FreedBlockClearing::probeCleared.load());
}

} // namespace
