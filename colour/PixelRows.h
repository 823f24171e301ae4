#pragma once
// Row walking shared by the reduction methods: the 24-bit working buffer is
// turned into 8-bit indices in place, row by row in increasing memory order.
// The 8-bit row y starts at y * stride8, never after the 24-bit row y at
// y * stride24, and index x is written only after pixel x has been read, so
// nothing is overwritten before it is used.
#include "ColourReduction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vv::colour_detail {

// Fails with "Bitmap image is not valid" when there is no pixel to convert.
void RequirePixels(int width, int height);

// convertRow(const uint8_t* source, uint8_t* target, int row) converts one row
// of width pixels; target may overlap source and must be written left to
// right, each index after its pixel has been read.
template <typename ConvertRow>
void ConvertRowsInPlace(int width, int height, std::uint8_t* bits, ConvertRow convertRow) {
    const std::size_t stride24 = WorkingStride24(width);
    const std::size_t stride8 = WorkingStride8(width);
    for (int y = 0; y < height; ++y) convertRow(bits + y * stride24, bits + y * stride8, y);
}

// Pixels are mapped a block at a time: the block is split into blue, green
// and red planes, so that the mapping runs over whole planes and vectorizes
// where it allows it.
constexpr int BlockPixels = 64;

// mapBlock(blue, green, red, indices, x, row) writes BlockPixels indices for
// the pixels from column x of a row; planes past the row's end hold zeros.
template <typename MapBlock> void MapBlocksInPlace(int width, int height, std::uint8_t* bits, MapBlock mapBlock) {
    ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int row) {
        std::uint8_t blue[BlockPixels] = {}, green[BlockPixels] = {}, red[BlockPixels] = {};
        std::uint8_t indices[BlockPixels];
        for (int x = 0; x < width; x += BlockPixels) {
            const int n = std::min(BlockPixels, width - x);
            const std::uint8_t* pixel = source + 3 * std::size_t(x);
            for (int i = 0; i < n; ++i, pixel += 3) {
                blue[i] = pixel[0];
                green[i] = pixel[1];
                red[i] = pixel[2];
            }
            mapBlock(blue, green, red, indices, x, row);
            std::memcpy(target + x, indices, std::size_t(n));
        }
    });
}

// Writes mapPixel(blue, green, red) as the index of every pixel.
template <typename MapPixel> void MapPixelsInPlace(int width, int height, std::uint8_t* bits, MapPixel mapPixel) {
    MapBlocksInPlace(width, height, bits,
                     [&](const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red,
                         std::uint8_t* indices, int, int) {
                         for (int i = 0; i < BlockPixels; ++i) indices[i] = mapPixel(blue[i], green[i], red[i]);
                     });
}

// Compiles a method once more for processors with AVX2, picked at load time.
// GCC inlines the row walking into each clone only when told to flatten;
// clang inlines it anyway and does not accept flatten on clones.
// ThreadSanitizer builds go without: the load-time picker would run before
// the sanitizer's runtime is ready.
#if defined(__SANITIZE_THREAD__)
#define VV_VECTOR_CLONES
#elif defined(__x86_64__) && defined(__clang__)
#define VV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#elif defined(__x86_64__) && defined(__GNUC__)
#define VV_VECTOR_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define VV_VECTOR_CLONES
#endif

// Calls visit(blue, green, red) for every pixel in memory order.
template <typename Visit> void ForEachPixel(int width, int height, const std::uint8_t* bits, Visit visit) {
    const std::size_t stride24 = WorkingStride24(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bits + y * stride24;
        for (int x = 0; x < width; ++x, p += 3) visit(p[0], p[1], p[2]);
    }
}

} // namespace vv::colour_detail
