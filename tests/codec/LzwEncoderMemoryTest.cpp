// The tables an encoder keeps: small pictures must not make it hold the
// tables made for large ones. Its own program, because it counts every
// allocation through a replaced operator new.
#include "codec/LzwEncoder.h"

#include "platform/core/Bitmap.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>

namespace {
std::int64_t HeldBytes = 0;
}

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    HeldBytes += static_cast<std::int64_t>(malloc_usable_size(block));
    return block;
}
void operator delete(void* block) noexcept {
    if (!block) return;
    HeldBytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace vv {
namespace {

// Bytes an encoder holds after coding a width x height picture of noise in
// values below 2^codeSize (8-bit rows), the output excluded.
std::int64_t HeldAfter(TLzwEncoder& encoder, int width, int height, int codeSize) {
    const std::size_t stride = static_cast<std::size_t>(DibStride(width, 8));
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
    std::mt19937 random(5);
    for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(random() % (1u << codeSize));
    TMemoryStream out;
    out.Reserve(2 * pixels.size() + 4096);
    const std::int64_t before = HeldBytes;
    encoder.Encode(out, width, height, 8, false, {}, pixels.data(), codeSize);
    EXPECT_GT(out.DataSize(), pixels.size() / 8);
    return HeldBytes - before;
}

// A 320 x 240 sprite of 8, 32 or 256 colours fills the table many times;
// the faster tables would take more than 2 bytes a pixel of it. An encoder
// that has coded only such pictures keeps under 64 KB. A large picture makes
// it take the faster tables, which the counting must see.
TEST(LzwEncoderMemory, SmallPicturesKeepCompactTables) {
    for (int codeSize : {3, 5, 8}) {
        TLzwEncoder encoder;
        const std::int64_t small = HeldAfter(encoder, 320, 240, codeSize);
        EXPECT_LT(small, 64 * 1024) << "code size " << codeSize;
        EXPECT_EQ(HeldAfter(encoder, 320, 240, codeSize), 0) << "code size " << codeSize << ": the tables are reused";
        const std::int64_t large = HeldAfter(encoder, 1000, 800, codeSize);
        EXPECT_GT(small + large, 128 * 1024) << "code size " << codeSize;
    }
}

// The faster tables for a 640 x 480 picture of 32 colours (the direct table
// of 32 children a code) stay within 2 bytes a pixel of it, so it takes them.
TEST(LzwEncoderMemory, AFullScreenOfFewColoursTakesTheDirectTable) {
    TLzwEncoder encoder;
    EXPECT_GT(HeldAfter(encoder, 640, 480, 5), (4096 << 5) * 4);
}

} // namespace
} // namespace vv
