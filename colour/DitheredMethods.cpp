// Palette methods map each dithered colour to the nearest of the entries the
// undithered result uses. The tripel mosaic passes on only the error of the
// channel a pixel shows; greys pass on what the grey level drops of the luma.
#include "DitheredMethods.h"
#include "Dithering.h"
#include "NearestColour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vv::colour_detail {

namespace {

// How much error a pixel may take on when dithered to a palette: twice the
// typical distance from an entry to its nearest other entry, and at least 16
// levels. More drags colours out to where no entry is near, which shows as
// noise and spreads the lookups over many more cells of the search.
int MaxPassedOn(const TColorTable& table, const TNearestColour& search) {
    std::vector<int> spacing;
    for (int i = 0; i < search.Count(); ++i) {
        const std::uint8_t a = search.Entry(i);
        int nearest = 3 * 255 * 255;
        for (int j = 0; j < search.Count(); ++j) {
            const std::uint8_t b = search.Entry(j);
            if (i == j) continue;
            const int dr = table[a].Red - table[b].Red, dg = table[a].Green - table[b].Green,
                      db = table[a].Blue - table[b].Blue;
            nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        }
        spacing.push_back(nearest);
    }
    std::nth_element(spacing.begin(), spacing.begin() + std::ptrdiff_t(spacing.size() / 2), spacing.end());
    return std::clamp(int(2 * std::sqrt(double(spacing[spacing.size() / 2]))), 16, 255);
}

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
            const std::uint8_t index = nearest.NextIndex(std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red));
            error[0] = 16 * (blue - table[index].Blue);
            error[1] = 16 * (green - table[index].Green);
            error[2] = 16 * (red - table[index].Red);
            return index;
        },
        MaxPassedOn(table, nearest));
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
