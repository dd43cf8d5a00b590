#include "common/FreedMemory.h"
#include "tests/support/HeapWalks.h"
#include "tests/support/StatusKb.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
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

// Memory let go since the last walk goes back once there is enough of it, and again after it was
// taken up and let go once more; a little let go is kept for the next allocations, without a walk.
TEST(FreedMemory, WhatWasLetGoSinceTheLastWalkGoesBackOnceItIsWorthIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator is not the C library's";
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
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator is not the C library's";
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

} // namespace
