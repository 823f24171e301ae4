// Packing rows of 8-bit pixels into 1- and 4-bit rows: every width around
// the vector and word steps, pixel values beyond the depth, padding zeroed.
#include "codec/RowPacking.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One pixel at a time, as the bitmap layout says.
Bytes PackedOnePixelAtATime(const Bytes& pixels, int bits, std::size_t stride) {
    Bytes packed(stride, 0);
    const unsigned perByte = 8u / static_cast<unsigned>(bits);
    const unsigned valueMask = (1u << bits) - 1;
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        const unsigned shift = static_cast<unsigned>(bits) * (perByte - 1 - x % perByte);
        packed[x / perByte] |= static_cast<std::uint8_t>((pixels[x] & valueMask) << shift);
    }
    return packed;
}

TEST(RowPacking, MatchesPixelByPixelOnEveryWidth) {
    std::mt19937 random(31);
    for (int bits : {1, 4})
        for (unsigned width : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 255u, 256u, 1601u}) {
            Bytes pixels(width);
            // Values beyond the depth keep only their low bits.
            for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
            const std::size_t stride = (width * static_cast<unsigned>(bits) + 31) / 32 * 4;
            // Garbage beforehand: every byte up to the stride is written.
            Bytes packed(stride + 8, 0xA5);
            if (bits == 1)
                PackRowOf1Bit(pixels.data(), packed.data(), width, stride);
            else
                PackRowOf4Bit(pixels.data(), packed.data(), width, stride);
            const Bytes expected = PackedOnePixelAtATime(pixels, bits, stride);
            EXPECT_EQ(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(stride)), expected)
                << bits << "-bit row of " << width;
            // Nothing past the stride.
            EXPECT_EQ(Bytes(packed.begin() + static_cast<std::ptrdiff_t>(stride), packed.end()), Bytes(8, 0xA5))
                << bits << "-bit row of " << width;
        }
}

} // namespace
} // namespace vv
