// Frequency of use: the most frequent colours become the palette.
//
// Colours are counted in a fixed open-addressing hash table of 5191 slots
// for at most 2049 colours. When a picture holds more colours, one more low
// bit of one channel is dropped and counting goes on. Entries are numbered
// in the order in which their colours first appear in memory order (bottom
// row first), which decides ties between equal counts.
#include "PixelRows.h"
#include "QvGraph.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace vv {

namespace {

constexpr int MaxEntries = 2049;
constexpr int SlotCount = 5191;
constexpr std::uint32_t EmptySlot = 0xFFFFFFFF;

std::uint32_t PackColor(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return std::uint32_t(blue) | std::uint32_t(green) << 8 | std::uint32_t(red) << 16;
}
std::uint8_t BlueOf(std::uint32_t key) { return key & 0xFF; }
std::uint8_t GreenOf(std::uint32_t key) { return (key >> 8) & 0xFF; }
std::uint8_t RedOf(std::uint32_t key) { return (key >> 16) & 0xFF; }

class TColorHistogram {
public:
    TColorHistogram(std::uint8_t redMask, std::uint8_t greenMask, std::uint8_t blueMask)
        : FRedMask(redMask), FGreenMask(greenMask), FBlueMask(blueMask) {
        ClearSlots();
    }

    int EntryCount() const { return FEntryCount; }
    std::uint32_t Key(int entry) const { return FKeys[entry]; }
    std::int32_t Count(int entry) const { return FCounts[entry]; }
    std::uint32_t MaskedKey(std::uint8_t blue, std::uint8_t green, std::uint8_t red) const {
        return PackColor(blue & FBlueMask, green & FGreenMask, red & FRedMask);
    }

    // Counts one pixel; false when it brings a colour beyond the last entry.
    bool CountPixel(std::uint32_t key) {
        const int slot = Probe(key);
        if (FSlotKeys[slot] == key) {
            ++FCounts[FSlotEntries[slot]];
            return true;
        }
        if (FEntryCount == MaxEntries) return false;
        AddEntry(slot, key, 1);
        return true;
    }

    // Entry of a colour that has been counted.
    int Find(std::uint32_t key) const { return FSlotEntries[Probe(key)]; }

    // Drops one more low bit of one channel: green while the red mask is
    // below the green mask, else red while it is above the blue mask, else
    // blue. When every new mask keeps a subset of the old bits, the counted
    // colours are merged under the new masks, which gives the same entries,
    // order and counts as counting those pixels again; returns false (and
    // empties the histogram) when they must be counted again instead.
    bool Coarsen() {
        const std::uint32_t oldMasks = PackColor(FBlueMask, FGreenMask, FRedMask);
        if (FRedMask < FGreenMask) FGreenMask = static_cast<std::uint8_t>(FGreenMask << 1);
        else if (FRedMask > FBlueMask) FRedMask = static_cast<std::uint8_t>(FRedMask << 1);
        else FBlueMask = static_cast<std::uint8_t>(FBlueMask << 1);
        const std::uint32_t newMasks = PackColor(FBlueMask, FGreenMask, FRedMask);
        const int oldCount = FEntryCount;
        FEntryCount = 0;
        ClearSlots();
        if ((newMasks & ~oldMasks) != 0) return false;
        // Merged entries are numbered in the order of their first entry, so
        // the rewrite never overtakes the entries still to be read.
        for (int i = 0; i < oldCount; ++i) {
            const std::uint32_t key = FKeys[i] & newMasks;
            const int slot = Probe(key);
            if (FSlotKeys[slot] == key) FCounts[FSlotEntries[slot]] += FCounts[i];
            else AddEntry(slot, key, FCounts[i]);
        }
        return true;
    }

private:
    // The slot that holds key, or the empty slot where it would go.
    int Probe(std::uint32_t key) const {
        const std::uint32_t blue = BlueOf(key), green = GreenOf(key), red = RedOf(key);
        int slot = static_cast<int>((red + green) * (green + blue) * (blue + red) % SlotCount);
        while (FSlotKeys[slot] != key && FSlotKeys[slot] != EmptySlot)
            if (++slot == SlotCount) slot = 0;
        return slot;
    }

    void ClearSlots() { FSlotKeys.fill(EmptySlot); }

    void AddEntry(int slot, std::uint32_t key, std::int32_t count) {
        FSlotKeys[slot] = key;
        FSlotEntries[slot] = FEntryCount;
        FKeys[FEntryCount] = key;
        FCounts[FEntryCount] = count;
        ++FEntryCount;
    }

    std::uint8_t FRedMask, FGreenMask, FBlueMask;
    int FEntryCount = 0;
    // Each slot keeps the colour beside the entry number, so a probe compares
    // without visiting the entry.
    std::array<std::uint32_t, SlotCount> FSlotKeys;
    std::array<int, SlotCount> FSlotEntries;
    std::array<std::uint32_t, MaxEntries> FKeys;
    std::array<std::int32_t, MaxEntries> FCounts;
};

// Counts every pixel, coarsening the masks whenever the histogram is full.
void CountPixels(int width, int height, const std::uint8_t* bits, TColorHistogram& histogram) {
    const std::size_t stride24 = WorkingStride24(width);
    int y = 0, x = 0;
    while (y < height) {
        const std::uint8_t* p = bits + y * stride24 + 3 * std::size_t(x);
        while (x < width && histogram.CountPixel(histogram.MaskedKey(p[0], p[1], p[2]))) ++x, p += 3;
        if (x == width) {
            ++y;
            x = 0;
        } else if (!histogram.Coarsen()) {
            // Full, and the old counts cannot be merged: count from the start.
            y = 0;
            x = 0;
        }
        // Otherwise full: the merged counts go on at the same pixel.
    }
}

} // namespace

void ReduceByFrequency(int width, int height, std::uint8_t* bits, TColorTable& table, std::uint8_t redMask,
                       std::uint8_t greenMask, std::uint8_t blueMask, int colorsWanted) {
    colour_detail::RequirePixels(width, height);
    colorsWanted = std::clamp(colorsWanted, 1, 256);
    TColorHistogram histogram(redMask, greenMask, blueMask);
    CountPixels(width, height, bits, histogram);

    // Decreasing pixel count; equal counts keep the order of first appearance.
    const int entryCount = histogram.EntryCount();
    std::array<std::uint16_t, MaxEntries> order;
    std::iota(order.begin(), order.begin() + entryCount, std::uint16_t(0));
    std::stable_sort(order.begin(), order.begin() + entryCount,
                     [&](std::uint16_t a, std::uint16_t b) { return histogram.Count(a) > histogram.Count(b); });

    const int chosen = std::min(colorsWanted, entryCount);
    std::array<std::uint8_t, MaxEntries> paletteIndex;
    for (int i = 0; i < chosen; ++i) {
        const std::uint32_t key = histogram.Key(order[i]);
        table[i] = TRGBQuad{BlueOf(key), GreenOf(key), RedOf(key), 0};
        paletteIndex[order[i]] = static_cast<std::uint8_t>(i);
    }
    for (int i = chosen; i < 256; ++i) table[i] = TRGBQuad{128, 128, 128, 0};

    // The colours left out take the nearest chosen one; the lower index wins a tie.
    for (int k = chosen; k < entryCount; ++k) {
        const std::uint32_t key = histogram.Key(order[k]);
        int best = 0;
        int bestDistance = -1;
        for (int i = 0; i < chosen; ++i) {
            const int dr = table[i].Red - RedOf(key), dg = table[i].Green - GreenOf(key),
                      db = table[i].Blue - BlueOf(key);
            const int distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
        }
        paletteIndex[order[k]] = static_cast<std::uint8_t>(best);
    }

    colour_detail::MapPixelsInPlace(width, height, bits, [&](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return paletteIndex[histogram.Find(histogram.MaskedKey(blue, green, red))];
    });
}

} // namespace vv
