// The methods with a palette that does not depend on the picture: the two
// truncation cubes, the tripel mosaic and the grey ramp.
#include "ColourReduction.h"
#include "DitheredMethods.h"
#include "Dithering.h"
#include "PixelRows.h"

#include <array>

namespace vv {

using colour_detail::BlockPixels;

namespace {

template <std::size_t N> using TLevels = std::array<std::uint8_t, N>;

constexpr TLevels<4> Levels4 = {0, 85, 170, 255};
constexpr TLevels<6> Levels6 = {0, 51, 102, 153, 204, 255};
constexpr TLevels<7> Levels7 = {0, 43, 85, 128, 170, 213, 255};
constexpr TLevels<8> Levels8 = {0, 36, 73, 109, 146, 182, 219, 255};

using TTruncationTable = std::array<std::uint8_t, 256>;

// For every channel value, the position of the nearest level; the lower
// position wins on equal distance.
template <std::size_t N> constexpr TTruncationTable MakeTruncationTable(const TLevels<N>& levels) {
    TTruncationTable table{};
    for (int v = 0; v < 256; ++v) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < N; ++i) {
            int distance = v > levels[i] ? v - levels[i] : levels[i] - v;
            int bestDistance = v > levels[best] ? v - levels[best] : levels[best] - v;
            if (distance < bestDistance) best = i;
        }
        table[v] = static_cast<std::uint8_t>(best);
    }
    return table;
}

// Built once, when the program is compiled; only read afterwards.
constexpr TTruncationTable Truncate4 = MakeTruncationTable(Levels4);
constexpr TTruncationTable Truncate6 = MakeTruncationTable(Levels6);
constexpr TTruncationTable Truncate7 = MakeTruncationTable(Levels7);
constexpr TTruncationTable Truncate8 = MakeTruncationTable(Levels8);

static_assert(Truncate7[64] == 1 && Truncate7[65] == 2, "a tie goes to the lower level");

// A table applied as the number of its ranges that end below a value: a few
// compares that vectorize, where table loads would not.
template <std::size_t N> struct TTruncation {
    std::array<std::uint8_t, N - 1> RangeEnds; // last value of every range but the last

    constexpr std::uint8_t operator()(std::uint8_t v) const {
        std::uint8_t position = 0;
        for (std::uint8_t end : RangeEnds) position += v > end;
        return position;
    }
};

template <std::size_t N> constexpr TTruncation<N> RangesOf(const TTruncationTable& table) {
    TTruncation<N> truncation{};
    for (int v = 0; v < 255; ++v)
        if (table[v] != table[v + 1]) truncation.RangeEnds[table[v]] = static_cast<std::uint8_t>(v);
    return truncation;
}

template <std::size_t N> constexpr bool SameAsTable(const TTruncation<N>& truncation, const TTruncationTable& table) {
    for (int v = 0; v < 256; ++v)
        if (truncation(static_cast<std::uint8_t>(v)) != table[v]) return false;
    return true;
}

constexpr auto Truncation4 = RangesOf<4>(Truncate4);
constexpr auto Truncation6 = RangesOf<6>(Truncate6);
constexpr auto Truncation7 = RangesOf<7>(Truncate7);
constexpr auto Truncation8 = RangesOf<8>(Truncate8);
static_assert(SameAsTable(Truncation4, Truncate4) && SameAsTable(Truncation6, Truncate6) &&
              SameAsTable(Truncation7, Truncate7) && SameAsTable(Truncation8, Truncate8));

// Dithered, per channel and wanted value: what the channel's nearest level
// adds to the cube's index, and in 1/16 steps how far the value lies above
// that level. One load per channel and no sum of levels to wait for.
struct TChannelStep {
    std::uint8_t Index;
    std::int16_t Error;
};
using TChannelSteps = std::array<TChannelStep, 256>;

template <std::size_t N>
constexpr TChannelSteps ChannelSteps(const TLevels<N>& levels, const TTruncationTable& table, int indexStep) {
    TChannelSteps steps{};
    for (int v = 0; v < 256; ++v)
        steps[std::size_t(v)] = TChannelStep{static_cast<std::uint8_t>(table[v] * indexStep),
                                             static_cast<std::int16_t>(16 * (v - levels[table[v]]))};
    return steps;
}

// A cube's nearest entry to a colour, channel by channel: the squared
// distance is a sum over the channels, so the nearest level of each gives the
// nearest entry, and the lower level on a tie gives the lower index.
struct TCube {
    TChannelSteps Red, Green, Blue;
};

constexpr TCube Cube784{ChannelSteps(Levels7, Truncate7, 32), ChannelSteps(Levels8, Truncate8, 4),
                        ChannelSteps(Levels4, Truncate4, 1)};
constexpr TCube Cube666{ChannelSteps(Levels6, Truncate6, 36), ChannelSteps(Levels6, Truncate6, 6),
                        ChannelSteps(Levels6, Truncate6, 1)};

// Dithered, a colour takes the cube's nearest entry when the undithered
// result uses it, and else the nearest of the entries it uses. The cube is
// known when compiled, so its tables are not fetched again per pixel.
template <const TCube& Cube>
void DitherToCubeEntries(int width, int height, std::uint8_t* bits, const std::array<bool, 256>& takesPart,
                         colour_detail::TDitherLookup& lookup, int maxPassedOn) {
    colour_detail::DitherRowsInPlace(
        width, height, bits,
        [&](int blue, int green, int red, int, int, int* error) {
            const TChannelStep r = Cube.Red[std::size_t(red)], g = Cube.Green[std::size_t(green)],
                               b = Cube.Blue[std::size_t(blue)];
            const int index = r.Index + g.Index + b.Index;
            if (takesPart[std::size_t(index)]) [[likely]] {
                error[0] = b.Error;
                error[1] = g.Error;
                error[2] = r.Error;
                return static_cast<std::uint8_t>(index);
            }
            return lookup.TakeNearest(blue, green, red, error);
        },
        maxPassedOn);
}

// Clones are made of plain functions only: the cube is picked inside.
VV_VECTOR_CLONES void DitherToCubeEntries(bool cube784, int width, int height, std::uint8_t* bits,
                                          const std::array<bool, 256>& takesPart, colour_detail::TDitherLookup& lookup,
                                          int maxPassedOn) {
    if (cube784)
        DitherToCubeEntries<Cube784>(width, height, bits, takesPart, lookup, maxPassedOn);
    else
        DitherToCubeEntries<Cube666>(width, height, bits, takesPart, lookup, maxPassedOn);
}

// 255 or 0: selects a channel without a branch, so that the selection vectorizes.
constexpr std::uint8_t AllBitsIf(bool condition) { return static_cast<std::uint8_t>(0u - condition); }

void FillWith128(TColorTable& table) { table.fill(TRGBQuad{128, 128, 128, 128}); }

} // namespace

VV_VECTOR_CLONES void ReduceToFixed784(int width, int height, std::uint8_t* bits, TColorTable& table) {
    colour_detail::RequirePixels(width, height);
    FillWith128(table);
    for (int r = 0; r < 7; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) table[r * 32 + g * 4 + b] = TRGBQuad{Levels4[b], Levels8[g], Levels7[r], 0};
    colour_detail::MapPixelsInPlace(width, height, bits, [](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return static_cast<std::uint8_t>(Truncation7(red) * 32 + Truncation8(green) * 4 + Truncation4(blue));
    });
}

VV_VECTOR_CLONES void ReduceToFixed666(int width, int height, std::uint8_t* bits, TColorTable& table) {
    colour_detail::RequirePixels(width, height);
    FillWith128(table);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) table[r * 36 + g * 6 + b] = TRGBQuad{Levels6[b], Levels6[g], Levels6[r], 0};
    colour_detail::MapPixelsInPlace(width, height, bits, [](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return static_cast<std::uint8_t>(Truncation6(red) * 36 + Truncation6(green) * 6 + Truncation6(blue));
    });
}

VV_VECTOR_CLONES void ReduceToTripelMosaic(int width, int height, std::uint8_t* bits, TColorTable& table) {
    colour_detail::RequirePixels(width, height);
    for (int i = 0; i < 64; ++i) {
        const auto ramp = static_cast<std::uint8_t>(4 * i);
        table[i] = TRGBQuad{0, 0, ramp, 0};
        table[64 + i] = TRGBQuad{0, ramp, 0, 0};
        table[128 + i] = TRGBQuad{ramp, 0, 0, 0};
        table[192 + i] = TRGBQuad{};
    }
    // Pixel x of memory row y shows red, green or blue as (x + y) mod 3 is
    // 0, 1 or 2; the pattern from any starting phase is a slice of this one.
    static constexpr auto Phases = [] {
        std::array<std::uint8_t, BlockPixels + 2> phases{};
        for (std::size_t i = 0; i < phases.size(); ++i) phases[i] = static_cast<std::uint8_t>(i % 3);
        return phases;
    }();
    colour_detail::MapBlocksInPlace(
        width, height, bits,
        [](const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red, std::uint8_t* indices, int x,
           int row) {
            const std::uint8_t* phase = Phases.data() + (x + row) % 3;
            for (int i = 0; i < BlockPixels; ++i)
                indices[i] = static_cast<std::uint8_t>(
                    64 * phase[i] + (((AllBitsIf(phase[i] == 0) & red[i]) | (AllBitsIf(phase[i] == 1) & green[i]) |
                                      (AllBitsIf(phase[i] == 2) & blue[i])) >>
                                     2));
        });
}

VV_VECTOR_CLONES void ReduceToGrayscale(int width, int height, std::uint8_t* bits, TColorTable& table) {
    colour_detail::RequirePixels(width, height);
    for (int i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        table[i] = TRGBQuad{grey, grey, grey, 0};
    }
    colour_detail::MapPixelsInPlace(width, height, bits, [](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    });
}

namespace colour_detail {

void DitherToCube(TColorDepthMethod method, int width, int height, std::uint8_t* bits, const TColorTable& table,
                  const std::array<bool, 256>& takesPart, TDitherLookup& lookup) {
    DitherToCubeEntries(method == TColorDepthMethod::cdTruncate784, width, height, bits, takesPart, lookup,
                        MaxPassedOn(table, takesPart));
}

} // namespace colour_detail

} // namespace vv
