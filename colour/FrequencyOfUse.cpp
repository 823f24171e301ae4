// Frequency of use: the most frequent colours become the palette.
//
// Colours are counted in a fixed open-addressing hash table for at most 2049
// colours. When a picture holds more colours, one more low bit of one channel
// is dropped and counting goes on. Entries are numbered in the order in which
// their colours first appear in memory order (bottom row first), which
// decides ties between equal counts; which slot holds a colour decides
// nothing, so the slots are found by a multiplicative hash of the packed
// colour, which spreads the colours of a photograph evenly.
#include "ColourReduction.h"
#include "PixelRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>

namespace vv {

namespace {

constexpr int MaxEntries = 2049;
constexpr int SlotBits = 12;
constexpr int SlotCount = 1 << SlotBits; // at most half of them in use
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
        : FMasks(PackColor(blueMask, greenMask, redMask)) {
        FSlotKeys.fill(EmptySlot);
    }

    int EntryCount() const { return FEntryCount; }
    int SlotOf(int entry) const { return FEntrySlots[entry]; }
    std::uint32_t Key(int entry) const { return FSlotKeys[FEntrySlots[entry]]; }
    std::int32_t Count(int entry) const {
        return FSlotCounts[0][FEntrySlots[entry]] + FSlotCounts[1][FEntrySlots[entry]];
    }
    std::uint32_t MaskedKey(const std::uint8_t* pixel) const {
        return PackColor(pixel[0], pixel[1], pixel[2]) & FMasks;
    }

    // Counts one pixel; false when it brings a colour beyond the last entry.
    // Even and odd columns count into separate tables, so that a run of one
    // colour does not make every increment wait for the one before.
    bool CountPixel(std::uint32_t key, int parity) {
        const int slot = Probe(key);
        if (FSlotKeys[slot] != key) {
            if (FEntryCount == MaxEntries) return false;
            AddEntry(slot, key, 0);
        }
        ++FSlotCounts[parity][slot];
        return true;
    }

    // The slot that holds a colour, or the empty slot where it would go.
    int Probe(std::uint32_t key) const {
        int slot = static_cast<int>((key * 0x9E3779B1u) >> (32 - SlotBits));
        while (FSlotKeys[slot] != key && FSlotKeys[slot] != EmptySlot) slot = (slot + 1) & (SlotCount - 1);
        return slot;
    }

    // Drops one more low bit of one channel: green while the red mask is
    // below the green mask, else red while it is above the blue mask, else
    // blue. When every new mask keeps a subset of the old bits, the counted
    // colours are merged under the new masks, which gives the same entries,
    // order and counts as counting those pixels again; returns false (and
    // empties the histogram) when they must be counted again instead.
    bool Coarsen() {
        std::uint8_t red = RedOf(FMasks), green = GreenOf(FMasks), blue = BlueOf(FMasks);
        if (red < green)
            green = static_cast<std::uint8_t>(green << 1);
        else if (red > blue)
            red = static_cast<std::uint8_t>(red << 1);
        else
            blue = static_cast<std::uint8_t>(blue << 1);
        const std::uint32_t oldMasks = FMasks;
        FMasks = PackColor(blue, green, red);
        const int oldCount = FEntryCount;
        for (int i = 0; i < oldCount; ++i) {
            FOldKeys[i] = Key(i);
            FOldCounts[i] = Count(i);
        }
        FEntryCount = 0;
        FSlotKeys.fill(EmptySlot);
        if ((FMasks & ~oldMasks) != 0) return false;
        // Merged entries keep the order of their first old entry.
        for (int i = 0; i < oldCount; ++i) {
            const std::uint32_t key = FOldKeys[i] & FMasks;
            const int slot = Probe(key);
            if (FSlotKeys[slot] == key)
                FSlotCounts[0][slot] += FOldCounts[i];
            else
                AddEntry(slot, key, FOldCounts[i]);
        }
        return true;
    }

private:
    void AddEntry(int slot, std::uint32_t key, std::int32_t count) {
        FSlotKeys[slot] = key;
        FSlotCounts[0][slot] = count;
        FSlotCounts[1][slot] = 0;
        FEntrySlots[FEntryCount++] = static_cast<std::uint16_t>(slot);
    }

    std::uint32_t FMasks; // packed like the colours
    int FEntryCount = 0;
    // A slot holds a colour and its counts (even and odd columns); the
    // entries, in order of first appearance, name their slots.
    std::array<std::uint32_t, SlotCount> FSlotKeys;
    std::array<std::array<std::int32_t, SlotCount>, 2> FSlotCounts;
    std::array<std::uint16_t, MaxEntries> FEntrySlots;
    // The entries before a merge.
    std::array<std::uint32_t, MaxEntries> FOldKeys;
    std::array<std::int32_t, MaxEntries> FOldCounts;
};

// Counts every pixel, coarsening the masks whenever the histogram is full.
void CountPixels(int width, int height, const std::uint8_t* bits, TColorHistogram& histogram) {
    const std::size_t stride24 = WorkingStride24(width);
    int y = 0, x = 0;
    while (y < height) {
        const std::uint8_t* p = bits + y * stride24 + 3 * std::size_t(x);
        for (; x < width && histogram.CountPixel(histogram.MaskedKey(p), x & 1); ++x) p += 3;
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

// Chooses the palette and gives every entry its index: the most frequent
// colours in order of decreasing pixel count (equal counts in order of first
// appearance), then grey 128; a colour left out takes the nearest chosen
// one, the lower index on a tie.
std::array<std::uint8_t, MaxEntries> ChoosePalette(const TColorHistogram& histogram, int colorsWanted,
                                                   TColorTable& table) {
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

    for (int k = chosen; k < entryCount; ++k) {
        const std::uint32_t key = histogram.Key(order[k]);
        int best = 0;
        int bestDistance = -1;
        for (int i = 0; i < chosen; ++i) {
            const int dr = table[i].Red - RedOf(key), dg = table[i].Green - GreenOf(key),
                      db = table[i].Blue - BlueOf(key);
            const int distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        paletteIndex[order[k]] = static_cast<std::uint8_t>(best);
    }
    return paletteIndex;
}

} // namespace

void ReduceByFrequency(int width, int height, std::uint8_t* bits, TColorTable& table, std::uint8_t redMask,
                       std::uint8_t greenMask, std::uint8_t blueMask, int colorsWanted) {
    colour_detail::RequirePixels(width, height);
    auto histogram = std::make_unique<TColorHistogram>(redMask, greenMask, blueMask);
    CountPixels(width, height, bits, *histogram);
    const auto paletteIndex = ChoosePalette(*histogram, std::clamp(colorsWanted, 1, 256), table);

    std::array<std::uint8_t, SlotCount> indexOfSlot;
    for (int entry = 0; entry < histogram->EntryCount(); ++entry)
        indexOfSlot[histogram->SlotOf(entry)] = paletteIndex[entry];
    const TColorHistogram& counted = *histogram;
    colour_detail::ConvertRowsInPlace(width, height, bits, [&](const std::uint8_t* source, std::uint8_t* target, int) {
        for (int x = 0; x < width; ++x, source += 3) target[x] = indexOfSlot[counted.Probe(counted.MaskedKey(source))];
    });
}

} // namespace vv
