#pragma once
// The nearest entry of a palette for any colour, by squared RGB distance
// (the lower index on a tie). The colour space is split into cells of 4 x 4
// x 4 colours; the first colour asked for in a cell lists the entries that
// can be nearest to some colour of that cell (picked from the list of the
// 8 x 8 x 8 region around it),
// and every colour of the cell compares only those.
#include "ColourReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vv::colour_detail {

class TNearestColour {
public:
    // The first count entries of table take part (count from 1 to 256).
    void SetPalette(const TColorTable& table, int count);
    // Only the entries marked take part (entry 0 when none is).
    void SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart);
    // The entries taking part.
    int Count() const { return FCount; }
    std::uint8_t Entry(int i) const { return FEntries[std::size_t(i)]; }

    std::uint8_t Index(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        const std::uint32_t cell = CellOf(blue, green, red);
        std::uint32_t list = FCellLists[cell];
        if (list == NotListed) list = ListCell(cell);
        return IndexIn(list, blue, green, red);
    }

    // The same for colours that follow one another closely, as dithering
    // asks for them: the last cell's list is kept at hand. (Among noisy
    // colours the test whether the cell is the last one costs more than it saves.)
    std::uint8_t NextIndex(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        const std::uint32_t cell = CellOf(blue, green, red);
        if (cell != FLastCell) {
            FLastCell = cell;
            FLastList = FCellLists[cell];
            if (FLastList == NotListed) FLastList = ListCell(cell);
        }
        return IndexIn(FLastList, blue, green, red);
    }

private:
    std::uint8_t IndexIn(std::uint32_t list, std::uint8_t blue, std::uint8_t green, std::uint8_t red) const {
        // Eight candidates at a time in vector lanes: most cells need one or two groups.
        const TGroup* group = FGroups.data() + (list >> GroupCountBits);
        const int groups = int(list & ((1u << GroupCountBits) - 1));
        const TLanes32 b = TLanes32{} + blue, g = TLanes32{} + green, r = TLanes32{} + red;
        // The squared distances above the entries' indices: the smallest key
        // is the nearest entry, the lower index on a tie.
        TLanes32 best = TLanes32{} + std::numeric_limits<std::int32_t>::max();
        for (int k = 0; k < groups; ++k) {
            const TLanes32 db = __builtin_convertvector(group[k].Blue, TLanes32) - b,
                           dg = __builtin_convertvector(group[k].Green, TLanes32) - g,
                           dr = __builtin_convertvector(group[k].Red, TLanes32) - r;
            const TLanes32 keys =
                (db * db + dg * dg + dr * dr) << 8 | __builtin_convertvector(group[k].Entry, TLanes32);
            best = keys < best ? keys : best;
        }
        TLanes32 other = __builtin_shufflevector(best, best, 4, 5, 6, 7, 0, 1, 2, 3);
        best = other < best ? other : best;
        other = __builtin_shufflevector(best, best, 2, 3, 0, 1, 6, 7, 4, 5);
        best = other < best ? other : best;
        other = __builtin_shufflevector(best, best, 1, 0, 3, 2, 5, 4, 7, 6);
        best = other < best ? other : best;
        return static_cast<std::uint8_t>(best[0]);
    }

    static constexpr int GroupSize = 8;
    using TLanes16 = std::int16_t __attribute__((vector_size(2 * GroupSize)));
    using TLanes32 = std::int32_t __attribute__((vector_size(4 * GroupSize)));
    // GroupSize entries of a cell's list; the last group of a list is
    // filled up with copies of its last entry.
    struct TGroup {
        TLanes16 Red, Green, Blue, Entry;
    };
    // A cell's list is its first group's place above the number of groups.
    static constexpr int GroupCountBits = 6;
    static constexpr std::uint32_t NotListed = 0xFFFFFFFF;
    static std::uint32_t CellOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | std::uint32_t(blue >> 2);
    }
    std::uint32_t ListCell(std::uint32_t cell);
    const std::vector<std::uint8_t>& RegionList(std::uint32_t region);

    std::uint32_t FLastCell = NotListed, FLastList = 0;
    int FCount = 0;
    std::array<std::uint8_t, 256> FEntries{}; // the entries taking part
    std::array<int, 256> FRed{}, FGreen{}, FBlue{};
    std::vector<std::uint32_t> FCellLists; // per cell: its list in FGroups, once listed
    std::vector<TGroup> FGroups;
    std::vector<std::vector<std::uint8_t>> FRegionLists; // per region: its entries once listed
    std::vector<bool> FRegionListed;
};

} // namespace vv::colour_detail
