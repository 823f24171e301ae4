// "Best quality": Wu's variance-minimising cut of a histogram of the true
// colours, refined by k-means over the exact colours or the histogram's
// 6-bit-per-channel cells, then a nearest-entry search per pixel.
#include "BestQuality.h"
#include "DitheredMethods.h"
#include "KMeans.h"
#include "NearestColour.h"
#include "PixelRows.h"
#include "WuCut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace vv {

using colour_detail::TFineCell;
using colour_detail::TWeightedColour;

namespace {

// Up to this many distinct colours, k-means runs over the exact colours;
// beyond it over the histogram's cells.
constexpr int MaxExactColours = 16384;
constexpr int ExactSlots = 2 * MaxExactColours;
// The cells' offset sums stay within 32 bits while they count no more pixels.
constexpr std::uint64_t MaxCountedPixels = std::uint64_t(1) << 30;
// A fine cell's count and sums.
using TCounts = std::uint32_t __attribute__((vector_size(sizeof(TFineCell))));

} // namespace

struct TColourStatistics::TData {
    std::vector<TFineCell> Cells = std::vector<TFineCell>(colour_detail::FineCellCount);
    std::vector<int> Occupied; // cells in order of first use
    std::uint64_t Pixels = 0;
    // Open addressing over colour + 1 (0: empty) and the pixel counts, while
    // there are few colours.
    std::vector<std::uint32_t> Slots = std::vector<std::uint32_t>(ExactSlots);
    std::vector<std::uint32_t> SlotCounts = std::vector<std::uint32_t>(ExactSlots);
    std::vector<std::uint32_t> ExactColours; // 0x00RRGGBB in order of first appearance
    std::vector<std::uint32_t> ExactSlotOf;  // their slots
    bool TooManyColours = false;

    // Empties what an earlier use filled, touching only that.
    void Clear() {
        for (const int index : Occupied) Cells[std::size_t(index)] = TFineCell{};
        Occupied.clear();
        Pixels = 0;
        for (const std::uint32_t slot : ExactSlotOf) Slots[slot] = SlotCounts[slot] = 0;
        ExactColours.clear();
        ExactSlotOf.clear();
        TooManyColours = false;
    }

    // Halves every count, so that more pixels fit; the means stay.
    void Halve() {
        for (const int index : Occupied) {
            TFineCell& cell = Cells[std::size_t(index)];
            cell = TFineCell{(cell.Count + 1) / 2, cell.Red / 2, cell.Green / 2, cell.Blue / 2};
        }
        for (const std::uint32_t slot : ExactSlotOf) SlotCounts[slot] = (SlotCounts[slot] + 1) / 2;
        Pixels /= 2;
    }

    // The slot of a colour, or ExactSlots once there are too many colours.
    std::uint32_t Track(std::uint32_t colour) {
        std::uint32_t slot = (colour * 0x9E3779B1u) >> 17;
        while (Slots[slot] != 0 && Slots[slot] != colour + 1) slot = (slot + 1) % ExactSlots;
        if (Slots[slot] == 0) {
            if (ExactColours.size() == MaxExactColours) {
                TooManyColours = true;
                return ExactSlots;
            }
            Slots[slot] = colour + 1;
            ExactColours.push_back(colour);
            ExactSlotOf.push_back(slot);
        }
        return slot;
    }

    // The colours k-means fits the palette to: the exact ones while they are
    // known, else the means of the occupied cells. Filled into the thread's
    // own buffer, so that its pages are touched once.
    const std::vector<TWeightedColour>& Points() const {
        thread_local std::vector<TWeightedColour> points;
        points.clear();
        if (TooManyColours) {
            for (const int index : Occupied) points.push_back(colour_detail::MeanOf(Cells[std::size_t(index)], index));
            return points;
        }
        for (std::size_t i = 0; i < ExactColours.size(); ++i) {
            const std::uint32_t c = ExactColours[i];
            points.push_back(TWeightedColour{float(c >> 16), float((c >> 8) & 255), float(c & 255),
                                             float(SlotCounts[ExactSlotOf[i]])});
        }
        return points;
    }
};

// The statistics' buffers are large: each thread keeps those of finished
// statistics for the next, so that their pages are touched only once.
std::vector<std::unique_ptr<TColourStatistics::TData>>& TColourStatistics::SpareData() {
    thread_local std::vector<std::unique_ptr<TData>> spare;
    return spare;
}

TColourStatistics::TColourStatistics() {
    auto& spare = SpareData();
    if (spare.empty()) {
        FData = std::make_unique<TData>();
        return;
    }
    FData = std::move(spare.back());
    spare.pop_back();
}

TColourStatistics::~TColourStatistics() {
    FData->Clear();
    SpareData().push_back(std::move(FData));
}

void TColourStatistics::Add(int width, int height, const std::uint8_t* bits) {
    colour_detail::RequirePixels(width, height);
    TData& data = *FData;
    const auto pixels = std::uint64_t(width) * std::uint64_t(height);
    while (data.Pixels + pixels > MaxCountedPixels) data.Halve();
    data.Pixels += pixels;
    TFineCell* cells = data.Cells.data();
    // Runs of one colour are common in screenshots: the last colour's slot is kept.
    std::uint32_t lastColour = 0xFFFFFFFF, lastSlot = ExactSlots;
    colour_detail::ForEachPixel(width, height, bits, [&](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        const std::uint32_t colour = std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
        if (!data.TooManyColours) {
            if (colour != lastColour) {
                lastColour = colour;
                lastSlot = data.Track(colour);
            }
            if (lastSlot < ExactSlots) ++data.SlotCounts[lastSlot];
        }
        // The cell's four counts are loaded, added to and stored as one, so
        // that the next pixel of a run finds them forwarded from the store.
        const int index = colour_detail::FineCellOf(red, green, blue);
        TCounts counts;
        std::memcpy(&counts, &cells[index], sizeof counts);
        if (counts[0] == 0) data.Occupied.push_back(index);
        counts += TCounts{1, std::uint32_t(red & 3), std::uint32_t(green & 3), std::uint32_t(blue & 3)};
        std::memcpy(static_cast<void*>(&cells[index]), &counts, sizeof counts);
    });
}

bool TColourStatistics::Approximated() const { return FData->TooManyColours; }

int TColourStatistics::ChoosePalette(TColorTable& table, int maxColors) const {
    maxColors = std::clamp(maxColors, 1, 256);
    table.fill(TRGBQuad{});
    const TData& data = *FData;
    if (!data.TooManyColours && int(data.ExactColours.size()) <= maxColors) {
        int n = 0;
        for (const std::uint32_t c : data.ExactColours)
            table[n++] = TRGBQuad{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0};
        return std::max(n, 1);
    }
    colour_detail::TPaletteColours palette = colour_detail::CutIntoBoxes(data.Cells, data.Occupied, maxColors);
    colour_detail::RefineByKMeans(data.Points(), palette, maxColors);
    for (int i = 0; i < palette.Count; ++i)
        table[i] =
            TRGBQuad{std::uint8_t(palette.Blue[i]), std::uint8_t(palette.Green[i]), std::uint8_t(palette.Red[i]), 0};
    return palette.Count;
}

namespace {

// Kept by the thread, so that its tables' pages are touched once.
colour_detail::TNearestColour& ThreadNearest() {
    thread_local colour_detail::TNearestColour nearest;
    return nearest;
}

// Rows of the picture whose exact pixels take one more k-means step.
constexpr int SampledRowStep = 8;

// One k-means step over the exact pixels of every few rows: a cell of the
// histogram stands for its colours only roughly where an entries' border
// crosses it.
VV_VECTOR_CLONES void RefineOnSampledRows(int width, int height, const std::uint8_t* bits, TColorTable& table,
                                          int count) {
    colour_detail::TNearestColour& nearest = ThreadNearest();
    nearest.SetPalette(table, count);
    std::array<std::int64_t, 256> weight{}, red{}, green{}, blue{};
    const std::size_t stride24 = WorkingStride24(width);
    for (int y = 0; y < height; y += SampledRowStep) {
        const std::uint8_t* p = bits + std::size_t(y) * stride24;
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint8_t e = nearest.Index(p[0], p[1], p[2]);
            ++weight[e];
            blue[e] += p[0];
            green[e] += p[1];
            red[e] += p[2];
        }
    }
    auto mean = [](std::int64_t sum, std::int64_t n) { return static_cast<std::uint8_t>((2 * sum + n) / (2 * n)); };
    for (int e = 0; e < count; ++e)
        if (weight[e] > 0)
            table[e] = TRGBQuad{mean(blue[e], weight[e]), mean(green[e], weight[e]), mean(red[e], weight[e]), 0};
}

VV_VECTOR_CLONES void MapToNearest(int width, int height, std::uint8_t* bits, colour_detail::TNearestColour& nearest) {
    colour_detail::ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int) {
        for (int x = 0; x < width; ++x, source += 3) target[x] = nearest.Index(source[0], source[1], source[2]);
    });
}

} // namespace

void MapToPalette(int width, int height, std::uint8_t* bits, const TColorTable& table, int count, bool dither) {
    colour_detail::RequirePixels(width, height);
    colour_detail::TNearestColour& nearest = ThreadNearest();
    nearest.SetPalette(table, count);
    if (dither)
        colour_detail::DitherToNearest(width, height, bits, nearest, table);
    else
        MapToNearest(width, height, bits, nearest);
}

int ReduceToBestQuality(int width, int height, std::uint8_t* bits, TColorTable& table, bool dither, int maxColors) {
    TColourStatistics statistics;
    statistics.Add(width, height, bits);
    const int count = statistics.ChoosePalette(table, maxColors);
    if (statistics.Approximated()) RefineOnSampledRows(width, height, bits, table, count);
    MapToPalette(width, height, bits, table, count, dither);
    return count;
}

} // namespace vv
