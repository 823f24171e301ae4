// Bulk memory: blocks never overlap, whatever the order of allocations and
// frees on several threads, a freed block serves the next one of its size,
// and all of it is given back.
#include "platform/core/BulkMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace vv {
namespace {

struct TBlock {
    std::uint8_t* Memory = nullptr;
    std::size_t Bytes = 0;
    std::uint8_t Mark = 0;
};

bool StillMarked(const TBlock& block) {
    for (std::size_t i = 0; i < block.Bytes; i += 4093)
        if (block.Memory[i] != block.Mark) return false;
    return block.Memory[block.Bytes - 1] == block.Mark;
}

// Allocates and frees blocks of mixed sizes in random order, each filled
// with a mark of its own that must survive until it is freed.
void Churn(unsigned seed, int rounds, bool& intact) {
    std::mt19937 random(seed);
    std::vector<TBlock> live;
    for (int round = 0; round < rounds; ++round) {
        if (live.size() > 12 || (!live.empty() && random() % 3 == 0)) {
            const std::size_t victim = random() % live.size();
            intact = intact && StillMarked(live[victim]);
            FreeBulkMemory(live[victim].Memory, live[victim].Bytes);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
        } else {
            TBlock block;
            block.Bytes = random() % 4 == 0 ? 1 + random() % 200000 : 200000 + random() % 9000000;
            block.Memory = static_cast<std::uint8_t*>(AllocateBulkMemory(block.Bytes));
            block.Mark = static_cast<std::uint8_t>(1 + random() % 255);
            if (reinterpret_cast<std::uintptr_t>(block.Memory) % 16 != 0) intact = false;
            std::memset(block.Memory, block.Mark, block.Bytes);
            live.push_back(block);
        }
    }
    for (const TBlock& block : live) {
        intact = intact && StillMarked(block);
        FreeBulkMemory(block.Memory, block.Bytes);
    }
}

TEST(BulkMemoryTest, BlocksNeverOverlapAcrossThreadsAndAllIsGivenBack) {
    const std::size_t before = BulkMemoryInUse();
    bool firstIntact = true, secondIntact = true;
    std::thread first(Churn, 1u, 400, std::ref(firstIntact));
    std::thread second(Churn, 2u, 400, std::ref(secondIntact));
    first.join();
    second.join();
    EXPECT_TRUE(firstIntact);
    EXPECT_TRUE(secondIntact);
    EXPECT_EQ(BulkMemoryInUse(), before);
}

TEST(BulkMemoryTest, AFreedBlockServesTheNextOfItsSize) {
    if (!BulkMemoryPooled()) GTEST_SKIP() << "AddressSanitizer build: every block is a heap block";
    constexpr std::size_t frame = 640 * 480;
    const std::size_t before = BulkMemoryInUse();
    void* kept = AllocateBulkMemory(frame);
    void* first = AllocateBulkMemory(frame);
    EXPECT_GE(BulkMemoryInUse(), before + 2 * frame);
    FreeBulkMemory(first, frame);
    void* second = AllocateBulkMemory(frame);
    EXPECT_EQ(second, first);
    FreeBulkMemory(second, frame);
    FreeBulkMemory(kept, frame);
    EXPECT_EQ(BulkMemoryInUse(), before);
}

// When the last block goes, its region stays mapped for the next: a block
// allocated then finds the pages written before, where a fresh mapping would
// read as zeros.
TEST(BulkMemoryTest, AnEmptiedRegionServesTheNextBlocks) {
    if (!BulkMemoryPooled()) GTEST_SKIP() << "AddressSanitizer build: every block is a heap block";
    if (BulkMemoryInUse() != 0) GTEST_SKIP() << "another test holds bulk memory";
    constexpr std::size_t bytes = std::size_t(8) << 20;
    auto* first = static_cast<std::uint8_t*>(AllocateBulkMemory(bytes));
    std::memset(first, 0xA5, bytes);
    FreeBulkMemory(first, bytes);
    auto* next = static_cast<std::uint8_t*>(AllocateBulkMemory(bytes));
    EXPECT_EQ(next, first);
    EXPECT_TRUE(StillMarked(TBlock{next, bytes, 0xA5}));
    FreeBulkMemory(next, bytes);
}

} // namespace
} // namespace vv
