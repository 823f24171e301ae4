// Palette methods map each dithered colour to the nearest of the entries the
// undithered result uses. The tripel mosaic passes on only the error of the
// channel a pixel shows; greys pass on what the grey level drops of the luma.
#include "DitheredMethods.h"
#include "Dithering.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vv::colour_detail {

// Twice the typical distance from an entry to its nearest other entry, and
// at least 16 levels. More drags colours out to where no entry is near, which
// shows as noise and spreads the lookups over many more cells.
int MaxPassedOn(const TColorTable& table, const std::array<bool, 256>& takesPart) {
    std::vector<int> entries;
    for (int i = 0; i < 256; ++i)
        if (takesPart[std::size_t(i)]) entries.push_back(i);
    if (entries.empty()) entries.push_back(0);
    std::vector<int> spacing;
    for (const int a : entries) {
        int nearest = 3 * 255 * 255;
        for (const int b : entries) {
            if (a == b) continue;
            const int dr = table[a].Red - table[b].Red, dg = table[a].Green - table[b].Green,
                      db = table[a].Blue - table[b].Blue;
            nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        }
        spacing.push_back(nearest);
    }
    std::nth_element(spacing.begin(), spacing.begin() + std::ptrdiff_t(spacing.size() / 2), spacing.end());
    return std::clamp(int(2 * std::sqrt(double(spacing[spacing.size() / 2]))), 16, 255);
}

namespace {

struct TToLookup {
    TDitherLookup& Lookup;
    template <int Lanes>
    void MapLanes(const int (&wanted)[3][Lanes], int (&error)[3][Lanes], std::uint8_t (&indices)[Lanes]) const {
        Lookup.NearestInLanes(wanted, error, indices);
    }
};

VV_VECTOR_CLONES void DitherToLookup(int width, int height, std::uint8_t* bits, TDitherLookup& lookup,
                                     int maxPassedOn) {
    DitherRowsInPlace(width, height, bits, TToLookup{lookup}, maxPassedOn);
}

TDitherLookup& ThreadLookup() {
    thread_local TDitherLookup lookup;
    return lookup;
}

void DitherToUsedEntries(TColorDepthMethod method, int width, int height, std::uint8_t* bits,
                         const std::vector<std::uint8_t>& reduced, const TColorTable& table) {
    std::array<bool, 256> used{};
    const std::size_t stride8 = WorkingStride8(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) used[reduced[std::size_t(y) * stride8 + std::size_t(x)]] = true;
    TDitherLookup& lookup = ThreadLookup();
    lookup.SetPalette(table, used);
    if (method == TColorDepthMethod::cdTruncate784 || method == TColorDepthMethod::cdTruncate666)
        DitherToCube(method, width, height, bits, table, used, lookup);
    else
        DitherToLookup(width, height, bits, lookup, MaxPassedOn(table, used));
}

// A pixel passes on the error of the channel it shows, which the next pixel
// of the row does not show.
VV_VECTOR_CLONES void DitherTripel(int width, int height, std::uint8_t* bits) {
    // Neighbouring bands show different channels at one column: the channel
    // is picked by masks, not by a branch that would guess wrong.
    DitherRowsInPlace<false>(width, height, bits, [](int blue, int green, int red, int x, int row, int* error) {
        const unsigned phase = unsigned(x + row) % 3; // 0 red, 1 green, 2 blue
        const int showsRed = -int(phase == 0), showsGreen = -int(phase == 1), showsBlue = -int(phase == 2);
        const int value = (red & showsRed) | (green & showsGreen) | (blue & showsBlue);
        const int dropped = 16 * (value & 3);
        error[0] = dropped & showsBlue;
        error[1] = dropped & showsGreen;
        error[2] = dropped & showsRed;
        return static_cast<std::uint8_t>(64 * phase + unsigned(value >> 2));
    });
}

VV_VECTOR_CLONES void DitherGrayscale(int width, int height, std::uint8_t* bits) {
    DitherRowsInPlace(width, height, bits, [](int blue, int green, int red, int, int, int* error) {
        const int luma = 77 * red + 150 * green + 29 * blue; // in 1/256 grey levels
        error[0] = error[1] = error[2] = (luma & 255) >> 4;
        return static_cast<std::uint8_t>(luma >> 8);
    });
}

} // namespace

void DitherToNearest(int width, int height, std::uint8_t* bits, TNearestColour& nearest, const TColorTable& table) {
    std::array<bool, 256> takesPart{};
    for (int i = 0; i < nearest.Count(); ++i) takesPart[nearest.Entry(i)] = true;
    TDitherLookup& lookup = ThreadLookup();
    lookup.SetPalette(table, takesPart);
    DitherToLookup(width, height, bits, lookup, MaxPassedOn(table, takesPart));
}

std::uint32_t ReduceDithered(TColorDepthMethod method, int width, int height, std::uint8_t* bits, TColorTable& table,
                             const std::function<std::uint32_t(std::uint8_t*, TColorTable&)>& runMethod) {
    // Kept by the thread as the dithering buffers are.
    thread_local std::vector<std::uint8_t> reduced;
    reduced.assign(bits, bits + WorkingStride24(width) * std::size_t(height));
    const std::uint32_t important = runMethod(reduced.data(), table);
    if (method == TColorDepthMethod::cdTripel)
        DitherTripel(width, height, bits);
    else if (method == TColorDepthMethod::cdGrayscale)
        DitherGrayscale(width, height, bits);
    else
        DitherToUsedEntries(method, width, height, bits, reduced, table);
    if (reduced.capacity() > MaxKeptDitherBytes) std::vector<std::uint8_t>().swap(reduced);
    return important;
}

} // namespace vv::colour_detail
