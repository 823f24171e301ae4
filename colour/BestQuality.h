#pragma once
// "Best quality": a palette chosen to keep the squared error over the
// picture's colours small, then every pixel mapped to its nearest entry.
// Pictures of no more colours than allowed keep their colours exactly.
#include "ColourReduction.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv {

// Colour statistics of one picture or of several (for one palette over an
// animation): a histogram of 6-bit-per-channel cells holding the sums of the
// true colours, and the exact colours with their counts while there are few.
class TColourStatistics {
public:
    TColourStatistics();
    ~TColourStatistics();
    TColourStatistics(const TColourStatistics&) = delete;
    TColourStatistics& operator=(const TColourStatistics&) = delete;

    // Counts the pixels of a 24-bit working buffer.
    void Add(int width, int height, const std::uint8_t* bits);
    // Fills the first entries of table (the rest black) and returns how many:
    // the exact colours in order of first appearance when there are at most
    // maxColors (1..256) of them, else a variance-minimising cut of the
    // histogram refined by k-means (over the exact colours when there are
    // few, else over the cells).
    int ChoosePalette(TColorTable& table, int maxColors) const;
    // Whether the palette is fitted to the cells rather than the exact colours.
    bool Approximated() const;

private:
    struct TData;
    static std::vector<std::unique_ptr<TData>>& SpareData();
    std::unique_ptr<TData> FData;
};

// Writes over a 24-bit working buffer the index of each pixel's nearest
// entry among the first count of table, with error diffusion when dither.
void MapToPalette(int width, int height, std::uint8_t* bits, const TColorTable& table, int count, bool dither);

// Both steps over one picture; returns the number of entries made.
int ReduceToBestQuality(int width, int height, std::uint8_t* bits, TColorTable& table, bool dither = false,
                        int maxColors = 256);

} // namespace vv
