// Pixel memory of big pictures: blocks never overlap, whatever the order of
// allocations and frees on several threads, freed memory serves the next
// picture of its size, and all of it is given back.
#include "platform/core/PixelMemory.h"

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
            FreePixelMemory(live[victim].Memory, live[victim].Bytes);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
        } else {
            TBlock block;
            block.Bytes = random() % 4 == 0 ? 1 + random() % 200000 : 200000 + random() % 9000000;
            block.Memory = static_cast<std::uint8_t*>(AllocatePixelMemory(block.Bytes));
            block.Mark = static_cast<std::uint8_t>(1 + random() % 255);
            if (reinterpret_cast<std::uintptr_t>(block.Memory) % 16 != 0) intact = false;
            std::memset(block.Memory, block.Mark, block.Bytes);
            live.push_back(block);
        }
    }
    for (const TBlock& block : live) {
        intact = intact && StillMarked(block);
        FreePixelMemory(block.Memory, block.Bytes);
    }
}

TEST(PixelMemoryTest, BlocksNeverOverlapAcrossThreadsAndAllIsGivenBack) {
    const std::size_t before = PixelMemoryInUse();
    bool firstIntact = true, secondIntact = true;
    std::thread first(Churn, 1u, 400, std::ref(firstIntact));
    std::thread second(Churn, 2u, 400, std::ref(secondIntact));
    first.join();
    second.join();
    EXPECT_TRUE(firstIntact);
    EXPECT_TRUE(secondIntact);
    EXPECT_EQ(PixelMemoryInUse(), before);
}

TEST(PixelMemoryTest, AFreedPictureServesTheNextOfItsSize) {
    if (!PixelMemoryPooled()) GTEST_SKIP() << "AddressSanitizer build: pictures are heap blocks";
    constexpr std::size_t frame = 640 * 480;
    const std::size_t before = PixelMemoryInUse();
    void* kept = AllocatePixelMemory(frame);
    void* first = AllocatePixelMemory(frame);
    EXPECT_GE(PixelMemoryInUse(), before + 2 * frame);
    FreePixelMemory(first, frame);
    void* second = AllocatePixelMemory(frame);
    EXPECT_EQ(second, first);
    FreePixelMemory(second, frame);
    FreePixelMemory(kept, frame);
    EXPECT_EQ(PixelMemoryInUse(), before);
}

} // namespace
} // namespace vv
