// Palette methods map each dithered colour to the nearest of the entries the
// undithered result uses. The tripel mosaic passes on only the error of the
// channel a pixel shows; greys pass on what the grey level drops of the luma.
#include "DitheredMethods.h"
#include "Dithering.h"
#include "NearestColour.h"

#include <array>
#include <vector>

namespace vv::colour_detail {

namespace {

void DitherToUsedEntries(int width, int height, std::uint8_t* bits, const std::vector<std::uint8_t>& reduced,
                         const TColorTable& table) {
    std::array<bool, 256> used{};
    const std::size_t stride8 = WorkingStride8(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) used[reduced[std::size_t(y) * stride8 + std::size_t(x)]] = true;
    thread_local TNearestColour nearest;
    nearest.SetPalette(table, used);
    DitherToNearest(width, height, bits, nearest, table);
}

void DitherTripel(int width, int height, std::uint8_t* bits) {
    DitherRowsInPlace(width, height, bits, [](int blue, int green, int red, int x, int row, int* error) {
        const int phase = (x + row) % 3; // 0 red, 1 green, 2 blue
        const int value = phase == 0 ? red : phase == 1 ? green : blue;
        error[0] = error[1] = error[2] = 0;
        error[2 - phase] = 16 * (value & 3);
        return static_cast<std::uint8_t>(64 * phase + (value >> 2));
    });
}

void DitherGrayscale(int width, int height, std::uint8_t* bits) {
    DitherRowsInPlace(width, height, bits, [](int blue, int green, int red, int, int, int* error) {
        const int luma = 77 * red + 150 * green + 29 * blue; // in 1/256 grey levels
        error[0] = error[1] = error[2] = (luma & 255) >> 4;
        return static_cast<std::uint8_t>(luma >> 8);
    });
}

} // namespace

VV_VECTOR_CLONES void DitherToNearest(int width, int height, std::uint8_t* bits, TNearestColour& nearest,
                                      const TColorTable& table) {
    DitherRowsInPlace(
        width, height, bits,
        [&](int blue, int green, int red, int, int, int* error) {
            const std::uint8_t index = nearest.Index(std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red));
            error[0] = 16 * (blue - table[index].Blue);
            error[1] = 16 * (green - table[index].Green);
            error[2] = 16 * (red - table[index].Red);
            return index;
        },
        [&](int blue, int green, int red) { nearest.Prefetch(blue, green, red); });
}

std::uint32_t ReduceDithered(TColorDepthMethod method, int width, int height, std::uint8_t* bits, TColorTable& table,
                             const std::function<std::uint32_t(std::uint8_t*, TColorTable&)>& runMethod) {
    std::vector<std::uint8_t> reduced(bits, bits + WorkingStride24(width) * std::size_t(height));
    const std::uint32_t important = runMethod(reduced.data(), table);
    if (method == TColorDepthMethod::cdTripel)
        DitherTripel(width, height, bits);
    else if (method == TColorDepthMethod::cdGrayscale)
        DitherGrayscale(width, height, bits);
    else
        DitherToUsedEntries(width, height, bits, reduced, table);
    return important;
}

} // namespace vv::colour_detail
