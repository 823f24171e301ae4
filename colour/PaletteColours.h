#pragma once
// The colours a palette is fitted to and the palette while it is fitted.
#include <array>
#include <cstdint>

namespace vv::colour_detail {

// A colour standing for Weight pixels: the mean of their true colours.
struct TWeightedColour {
    float Red = 0, Green = 0, Blue = 0, Weight = 0;
};

// Entries of whole channel values, the first Count in use.
struct TPaletteColours {
    std::array<int, 256> Red{}, Green{}, Blue{};
    int Count = 0;

    void Add(int red, int green, int blue) {
        Red[Count] = red;
        Green[Count] = green;
        Blue[Count] = blue;
        ++Count;
    }
};

// The histogram the palette is chosen from: cells of 4 x 4 x 4 colours, each
// holding its pixel count and the sums of the pixels' offsets from the
// cell's lowest colour (0..3 per channel).
constexpr int FineSide = 64;
constexpr int FineCellCount = FineSide * FineSide * FineSide;
struct TFineCell {
    std::uint32_t Count = 0, Red = 0, Green = 0, Blue = 0;
};
inline int FineCellOf(int red, int green, int blue) { return (red >> 2) << 12 | (green >> 2) << 6 | blue >> 2; }
// The mean colour of an occupied cell.
inline TWeightedColour MeanOf(const TFineCell& cell, int index) {
    const float n = float(cell.Count);
    return TWeightedColour{float((index >> 12) * 4) + float(cell.Red) / n,
                           float(((index >> 6) & 63) * 4) + float(cell.Green) / n,
                           float((index & 63) * 4) + float(cell.Blue) / n, n};
}

} // namespace vv::colour_detail
