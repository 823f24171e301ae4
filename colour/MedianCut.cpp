// Median cut over a histogram of 4-bit-per-channel colours ("cells").
//
// The colour space is cut into boxes until there are as many boxes as colours
// allowed or no box holds more than one cell; each box becomes one palette
// colour and every pixel takes the colour of the box that holds its cell.
// Cutting works on at most 4096 cells, so its cost does not grow with the
// picture; each pixel is read twice, once to count it and once to map it.
#include "ColourReduction.h"
#include "PixelRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace vv {

namespace {

constexpr int CellCount = 4096;
constexpr int MaxBoxes = 256;
constexpr std::int16_t NoCell = -1;
enum TChannel { chRed, chGreen, chBlue };

int CellOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return (red >> 4) << 8 | (green >> 4) << 4 | blue >> 4;
}

struct TCell {
    std::array<std::uint8_t, 3> Level; // red, green, blue, 0..15
    std::uint8_t PaletteIndex;
    std::int32_t PixelCount;
    std::int16_t Next;
};

// Bounds and extents are the geometry left by the cuts, on the 0..255 scale;
// they are not shrunk to the colours a box actually holds.
struct TBox {
    std::array<std::uint8_t, 3> Lower;
    std::array<std::uint8_t, 3> Extent;
    std::int32_t CellCount;
    std::int32_t PixelCount;
    std::int16_t First;
};

struct TMedianCut {
    std::array<TCell, CellCount> Cells;
    std::array<TBox, MaxBoxes> Boxes;
    std::array<std::int16_t, CellCount> Sorted;
    int BoxCount = 0;
};

// Sorts cell numbers by their level on one channel: insertion below 8
// entries, else a partition around the level in the middle. Equal levels end
// in the order this procedure leaves them, and that order decides which of
// them fall on which side of a cut.
void SortByLevel(std::int16_t* entries, int n, const TCell* cells, TChannel channel) {
    auto level = [&](std::int16_t cell) { return cells[cell].Level[channel]; };
    while (n >= 8) {
        const std::uint8_t pivot = level(entries[n / 2]);
        int i = -1, j = n;
        for (;;) {
            do ++i;
            while (level(entries[i]) < pivot);
            do --j;
            while (level(entries[j]) > pivot);
            if (j <= i) break;
            std::swap(entries[i], entries[j]);
        }
        // Both parts are sorted on their own; recursing into the smaller one
        // keeps the stack shallow.
        if (i < n - i) {
            SortByLevel(entries, i, cells, channel);
            entries += i;
            n -= i;
        } else {
            SortByLevel(entries + i, n - i, cells, channel);
            n = i;
        }
    }
    // An entry goes in front of the entries of equal level before it.
    for (int k = 1; k < n; ++k) {
        const std::int16_t taken = entries[k];
        int gap = k;
        for (; gap > 0 && level(entries[gap - 1]) >= level(taken); --gap) entries[gap] = entries[gap - 1];
        entries[gap] = taken;
    }
}

void CountCells(int width, int height, const std::uint8_t* bits, TMedianCut& cut) {
    for (int cell = 0; cell < CellCount; ++cell)
        cut.Cells[cell] =
            TCell{{std::uint8_t(cell >> 8), std::uint8_t((cell >> 4) & 15), std::uint8_t(cell & 15)}, 0, 0, NoCell};
    colour_detail::ForEachPixel(width, height, bits, [&](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        ++cut.Cells[CellOf(blue, green, red)].PixelCount;
    });
}

// Box 0 spans the whole colour space and holds every occupied cell in
// increasing cell number.
void MakeFirstBox(int pixelCount, TMedianCut& cut) {
    cut.Boxes.fill(TBox{{0, 0, 0}, {255, 255, 255}, 0, 0, NoCell});
    TBox& box = cut.Boxes[0];
    std::int16_t* link = &box.First;
    for (int cell = 0; cell < CellCount; ++cell) {
        if (cut.Cells[cell].PixelCount <= 0) continue;
        *link = static_cast<std::int16_t>(cell);
        link = &cut.Cells[cell].Next;
        ++box.CellCount;
    }
    box.PixelCount = pixelCount;
    cut.BoxCount = 1;
}

// The box with more than one cell and the largest extent on any channel;
// ties go to the lower box, then to red before green before blue.
bool ChooseBoxToCut(const TMedianCut& cut, int& chosenBox, TChannel& chosenChannel) {
    int largest = -1;
    for (int b = 0; b < cut.BoxCount; ++b) {
        if (cut.Boxes[b].CellCount <= 1) continue;
        for (TChannel channel : {chRed, chGreen, chBlue}) {
            if (cut.Boxes[b].Extent[channel] > largest) {
                largest = cut.Boxes[b].Extent[channel];
                chosenBox = b;
                chosenChannel = channel;
            }
        }
    }
    return largest >= 0;
}

// Links cells[first..last) into one list and returns its head.
std::int16_t LinkCells(const std::int16_t* first, const std::int16_t* last, TMedianCut& cut) {
    for (const std::int16_t* p = first; p + 1 < last; ++p) cut.Cells[*p].Next = p[1];
    cut.Cells[last[-1]].Next = NoCell;
    return *first;
}

// Cuts a box on a channel so that the lower part holds at most half of its
// pixels, but always between 1 and n - 1 of its n cells.
void CutBox(int boxNumber, TChannel channel, TMedianCut& cut) {
    TBox& box = cut.Boxes[boxNumber];
    const int n = box.CellCount;
    std::int16_t* sorted = cut.Sorted.data();
    int k = 0;
    for (std::int16_t cell = box.First; cell != NoCell; cell = cut.Cells[cell].Next) sorted[k++] = cell;
    SortByLevel(sorted, n, cut.Cells.data(), channel);

    const std::int32_t half = box.PixelCount / 2;
    int lowerCells = 1;
    std::int32_t lowerPixels = cut.Cells[sorted[0]].PixelCount;
    while (lowerCells < n - 1 && lowerPixels + cut.Cells[sorted[lowerCells]].PixelCount <= half)
        lowerPixels += cut.Cells[sorted[lowerCells++]].PixelCount;
    const int low = 16 * cut.Cells[sorted[lowerCells - 1]].Level[channel];
    const int high = 16 * cut.Cells[sorted[lowerCells]].Level[channel];

    TBox& upper = cut.Boxes[cut.BoxCount];
    upper = box;
    upper.First = LinkCells(sorted + lowerCells, sorted + n, cut);
    upper.CellCount = n - lowerCells;
    upper.PixelCount = box.PixelCount - lowerPixels;
    upper.Extent[channel] = static_cast<std::uint8_t>(box.Lower[channel] + box.Extent[channel] - high);
    upper.Lower[channel] = static_cast<std::uint8_t>(high);

    box.First = LinkCells(sorted, sorted + lowerCells, cut);
    box.CellCount = lowerCells;
    box.PixelCount = lowerPixels;
    box.Extent[channel] = static_cast<std::uint8_t>(low - box.Lower[channel]);
    ++cut.BoxCount;
}

// Each box's colour is the mean of its cells' levels (every cell counts
// once), scaled up with 15 added; a colour at 16 or below on all three
// channels is made black.
void MakePalette(int maxColors, TColorTable& table, TMedianCut& cut) {
    for (int k = cut.BoxCount; k < maxColors; ++k) table[k] = TRGBQuad{};
    for (int k = 0; k < cut.BoxCount; ++k) {
        std::array<int, 3> sum{};
        for (std::int16_t cell = cut.Boxes[k].First; cell != NoCell; cell = cut.Cells[cell].Next) {
            cut.Cells[cell].PaletteIndex = static_cast<std::uint8_t>(k);
            for (TChannel channel : {chRed, chGreen, chBlue}) sum[channel] += cut.Cells[cell].Level[channel];
        }
        const int n = cut.Boxes[k].CellCount;
        const int red = (16 * sum[chRed] + 15) / n, green = (16 * sum[chGreen] + 15) / n,
                  blue = (16 * sum[chBlue] + 15) / n;
        if (red <= 16 && green <= 16 && blue <= 16)
            table[k] = TRGBQuad{};
        else
            table[k] = TRGBQuad{std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red), 0};
    }
}

} // namespace

int ReduceByMedianCut(int width, int height, std::uint8_t* bits, TColorTable& table, int maxColors) {
    colour_detail::RequirePixels(width, height);
    maxColors = std::clamp(maxColors, 1, MaxBoxes);
    auto cut = std::make_unique<TMedianCut>();
    CountCells(width, height, bits, *cut);
    MakeFirstBox(width * height, *cut);

    int box = 0;
    TChannel channel = chRed;
    while (cut->BoxCount < maxColors && ChooseBoxToCut(*cut, box, channel)) CutBox(box, channel, *cut);
    MakePalette(maxColors, table, *cut);

    // Padding bytes of the 8-bit rows are 0.
    const std::size_t stride8 = WorkingStride8(width);
    const TCell* cells = cut->Cells.data();
    colour_detail::ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int) {
        for (int x = 0; x < width; ++x, source += 3)
            target[x] = cells[CellOf(source[0], source[1], source[2])].PaletteIndex;
        std::memset(target + width, 0, stride8 - width);
    });
    return cut->BoxCount;
}

} // namespace vv
